// Explanations of the CUDA runtime errors the module knows, from the runtime's
// own descriptions of each code, looked up by the runtime's name of the code.
#include "gpu/RuntimeErrors.h"

#include <string.h>

namespace {

// One row of the lookup table. Rows are filled by position, so the field order must stay code,
// name, text: swapping name and text would still compile, because both are character pointers, and
// lookups would then search the descriptions. All three values are compile-time constants, so the
// table is ready before any constructor of a static object runs and can be searched at any point
// of the program.
struct TRuntimeError {
    // Read by the code-to-name lookup alone; the explanation lookup ignores it. Changing a number
    // here therefore changes which name a code yields but not the text found for that name. The
    // rows follow no numeric order (0, 52, 2, 3, 719 open the table), which is why the search is a
    // linear scan and a binary search would miss entries.
    int code;         // the code today's runtime gives the name
    // Both a result and a key: the code lookup returns this pointer and the explanation lookup
    // compares against its characters. It must never be null, since strcmp and strncat read it
    // unchecked, and it must be unique in the table, since a second row with the same name would
    // never be reached.
    const char* name; // the runtime's name of the code
    // Must be non-null and end with its own line break: the explanation is built by plain joining
    // and nothing is appended after this text, so a row without the final break would run into
    // whatever is printed next.
    const char* text; // the runtime's description, one line break per line
};

// The codes of the module's table, by name. cudaErrorApiFailureBase no longer
// exists in the runtime; it keeps the code it had.
const TRuntimeError kErrors[] = {
    {0, "cudaSuccess", "Success!\n"},
    {52, "cudaErrorMissingConfiguration",
     "The device function being invoked (usually via cudaLaunchKernel()) was not\n"
     "previously configured via the cudaConfigureCall() function.\n"},
    {2, "cudaErrorMemoryAllocation",
     "The API call failed because it was unable to allocate enough memory or other\n"
     "resources to perform the requested operation.\n"},
    {3, "cudaErrorInitializationError",
     "The API call failed because the CUDA driver and runtime could not be\n"
     "initialized.\n"},
    {719, "cudaErrorLaunchFailure",
     "An exception occurred on the device while executing a kernel. Common causes\n"
     "include dereferencing an invalid device pointer and accessing out of bounds\n"
     "shared memory. Less common cases can be system specific - more information\n"
     "about these cases can be found in the system specific user guide. This\n"
     "leaves the process in an inconsistent state and any further CUDA work will\n"
     "return the same error. To continue using CUDA, the process must be\n"
     "terminated and relaunched.\n"},
    {53, "cudaErrorPriorLaunchFailure",
     "This indicated that a previous kernel launch failed. This was previously\n"
     "used for device emulation of kernel launches. Deprecated: This error return\n"
     "is deprecated as of CUDA 3.1. Device emulation mode was removed with the\n"
     "CUDA 3.1 release.\n"},
    {702, "cudaErrorLaunchTimeout",
     "This indicates that the device kernel took too long to execute. This can\n"
     "only occur if timeouts are enabled - see the device attribute\n"
     "cudaDevAttrKernelExecTimeout for more information. This leaves the process\n"
     "in an inconsistent state and any further CUDA work will return the same\n"
     "error. To continue using CUDA, the process must be terminated and\n"
     "relaunched.\n"},
    {701, "cudaErrorLaunchOutOfResources",
     "This indicates that a launch did not occur because it did not have\n"
     "appropriate resources. Although this error is similar to\n"
     "cudaErrorInvalidConfiguration, this error usually indicates that the user\n"
     "has attempted to pass too many arguments to the device kernel, or the kernel\n"
     "launch specifies too many threads for the kernel's register count.\n"},
    {98, "cudaErrorInvalidDeviceFunction",
     "The requested device function does not exist or is not compiled for the\n"
     "proper device architecture.\n"},
    {9, "cudaErrorInvalidConfiguration",
     "This indicates that a kernel launch is requesting resources that can never\n"
     "be satisfied by the current device. Requesting more shared memory per block\n"
     "than the device supports will trigger this error, as will requesting too\n"
     "many threads or blocks. See cudaDeviceProp for more device limitations.\n"},
    {101, "cudaErrorInvalidDevice",
     "This indicates that the device ordinal supplied by the user does not\n"
     "correspond to a valid CUDA device or that the action requested is invalid\n"
     "for the specified device.\n"},
    {1, "cudaErrorInvalidValue",
     "This indicates that one or more of the parameters passed to the API call is\n"
     "not within an acceptable range of values.\n"},
    {12, "cudaErrorInvalidPitchValue",
     "This indicates that one or more of the pitch-related parameters passed to\n"
     "the API call is not within the acceptable range for pitch.\n"},
    {13, "cudaErrorInvalidSymbol",
     "This indicates that the symbol name/identifier passed to the API call is not\n"
     "a valid name or identifier.\n"},
    {205, "cudaErrorMapBufferObjectFailed", "This indicates that the buffer object could not be mapped.\n"},
    {206, "cudaErrorUnmapBufferObjectFailed",
     "This indicates that the buffer object could not be unmapped.\n"},
    {16, "cudaErrorInvalidHostPointer",
     "This indicates that at least one host pointer passed to the API call is not\n"
     "a valid host pointer. Deprecated: This error return is deprecated as of CUDA\n"
     "10.1.\n"},
    {17, "cudaErrorInvalidDevicePointer",
     "This indicates that at least one device pointer passed to the API call is\n"
     "not a valid device pointer. Deprecated: This error return is deprecated as\n"
     "of CUDA 10.1.\n"},
    {18, "cudaErrorInvalidTexture",
     "This indicates that the texture passed to the API call is not a valid\n"
     "texture.\n"},
    {19, "cudaErrorInvalidTextureBinding",
     "This indicates that the texture binding is not valid. This occurs if you\n"
     "call cudaGetTextureAlignmentOffset() with an unbound texture.\n"},
    {20, "cudaErrorInvalidChannelDescriptor",
     "This indicates that the channel descriptor passed to the API call is not\n"
     "valid. This occurs if the format is not one of the formats specified by\n"
     "cudaChannelFormatKind, or if one of the dimensions is invalid.\n"},
    {21, "cudaErrorInvalidMemcpyDirection",
     "This indicates that the direction of the memcpy passed to the API call is\n"
     "not one of the types specified by cudaMemcpyKind.\n"},
    {22, "cudaErrorAddressOfConstant",
     "This indicated that the user has taken the address of a constant variable,\n"
     "which was forbidden up until the CUDA 3.1 release. Deprecated: This error\n"
     "return is deprecated as of CUDA 3.1. Variables in constant memory may now\n"
     "have their address taken by the runtime via cudaGetSymbolAddress().\n"},
    {24, "cudaErrorTextureNotBound",
     "This indicated that a texture was not bound for access. This was previously\n"
     "used for device emulation of texture operations. Deprecated: This error\n"
     "return is deprecated as of CUDA 3.1. Device emulation mode was removed with\n"
     "the CUDA 3.1 release.\n"},
    {25, "cudaErrorSynchronizationError",
     "This indicated that a synchronization operation had failed. This was\n"
     "previously used for some device emulation functions. Deprecated: This error\n"
     "return is deprecated as of CUDA 3.1. Device emulation mode was removed with\n"
     "the CUDA 3.1 release.\n"},
    {26, "cudaErrorInvalidFilterSetting",
     "This indicates that a non-float texture was being accessed with linear\n"
     "filtering. This is not supported by CUDA.\n"},
    {27, "cudaErrorInvalidNormSetting",
     "This indicates that an attempt was made to read an unsupported data type as\n"
     "a normalized float. This is not supported by CUDA.\n"},
    {28, "cudaErrorMixedDeviceExecution",
     "Mixing of device and device emulation code was not allowed. Deprecated: This\n"
     "error return is deprecated as of CUDA 3.1. Device emulation mode was removed\n"
     "with the CUDA 3.1 release.\n"},
    {4, "cudaErrorCudartUnloading",
     "This indicates that a CUDA Runtime API call cannot be executed because it is\n"
     "being called during process shut down, at a point in time after CUDA driver\n"
     "has been unloaded.\n"},
    {999, "cudaErrorUnknown", "This indicates that an unknown internal error has occurred.\n"},
    {31, "cudaErrorNotYetImplemented",
     "This indicates that the API call is not yet implemented. Production releases\n"
     "of CUDA will never return this error. Deprecated: This error return is\n"
     "deprecated as of CUDA 4.1.\n"},
    {32, "cudaErrorMemoryValueTooLarge",
     "This indicated that an emulated device pointer exceeded the 32-bit address\n"
     "range. Deprecated: This error return is deprecated as of CUDA 3.1. Device\n"
     "emulation mode was removed with the CUDA 3.1 release.\n"},
    {400, "cudaErrorInvalidResourceHandle",
     "This indicates that a resource handle passed to the API call was not valid.\n"
     "Resource handles are opaque types like cudaStream_t and cudaEvent_t.\n"},
    {600, "cudaErrorNotReady",
     "This indicates that asynchronous operations issued previously have not\n"
     "completed yet. This result is not actually an error, but must be indicated\n"
     "differently than cudaSuccess (which indicates completion). Calls that may\n"
     "return this value include cudaEventQuery() and cudaStreamQuery().\n"},
    {35, "cudaErrorInsufficientDriver",
     "This indicates that the installed NVIDIA CUDA driver is older than the CUDA\n"
     "runtime library. This is not a supported configuration. Users should install\n"
     "an updated NVIDIA display driver to allow the application to run.\n"},
    {708, "cudaErrorSetOnActiveProcess",
     "This indicates that the user has called cudaSetValidDevices(),\n"
     "cudaSetDeviceFlags(), cudaD3D9SetDirect3DDevice(),\n"
     "cudaD3D10SetDirect3DDevice, cudaD3D11SetDirect3DDevice(), or\n"
     "cudaVDPAUSetVDPAUDevice() after initializing the CUDA runtime by calling\n"
     "non-device management operations (allocating memory and launching kernels\n"
     "are examples of non-device management operations). This error can also be\n"
     "returned if using runtime/driver interoperability and there is an existing\n"
     "CUcontext active on the host thread.\n"},
    {37, "cudaErrorInvalidSurface",
     "This indicates that the surface passed to the API call is not a valid\n"
     "surface.\n"},
    {100, "cudaErrorNoDevice",
     "This indicates that no CUDA-capable devices were detected by the installed\n"
     "CUDA driver.\n"},
    {214, "cudaErrorECCUncorrectable",
     "This indicates that an uncorrectable ECC error was detected during\n"
     "execution.\n"},
    {302, "cudaErrorSharedObjectSymbolNotFound",
     "This indicates that a link to a shared object failed to resolve.\n"},
    {303, "cudaErrorSharedObjectInitFailed",
     "This indicates that initialization of a shared object failed.\n"},
    {215, "cudaErrorUnsupportedLimit",
     "This indicates that the cudaLimit passed to the API call is not supported by\n"
     "the active device.\n"},
    {43, "cudaErrorDuplicateVariableName",
     "This indicates that multiple global or constant variables (across separate\n"
     "CUDA source files in the application) share the same string name.\n"},
    {44, "cudaErrorDuplicateTextureName",
     "This indicates that multiple textures (across separate CUDA source files in\n"
     "the application) share the same string name.\n"},
    {45, "cudaErrorDuplicateSurfaceName",
     "This indicates that multiple surfaces (across separate CUDA source files in\n"
     "the application) share the same string name.\n"},
    {46, "cudaErrorDevicesUnavailable",
     "This indicates that all CUDA devices are busy or unavailable at the current\n"
     "time. Devices are often busy/unavailable due to use of\n"
     "cudaComputeModeProhibited, cudaComputeModeExclusiveProcess, or when long\n"
     "running CUDA kernels have filled up the GPU and are blocking new work from\n"
     "starting. They can also be unavailable due to memory constraints on a device\n"
     "that already has active CUDA work being performed.\n"},
    {200, "cudaErrorInvalidKernelImage", "This indicates that the device kernel image is invalid.\n"},
    {209, "cudaErrorNoKernelImageForDevice",
     "This indicates that there is no kernel image available that is suitable for\n"
     "the device. This can occur when a user specifies code generation options for\n"
     "a particular CUDA source file that do not include the corresponding device\n"
     "configuration.\n"},
    {49, "cudaErrorIncompatibleDriverContext",
     "This indicates that the current context is not compatible with this the CUDA\n"
     "Runtime. This can only occur if you are using CUDA Runtime/Driver\n"
     "interoperability and have created an existing Driver context using the\n"
     "driver API. The Driver context may be incompatible either because the Driver\n"
     "context was created using an older version of the API, because the Runtime\n"
     "API call expects a primary driver context and the Driver context is not\n"
     "primary, or because the Driver context has been destroyed. Please see\n"
     "Interactions with the CUDA Driver API for more information.\n"},
    {704, "cudaErrorPeerAccessAlreadyEnabled",
     "This error indicates that a call to cudaDeviceEnablePeerAccess() is trying\n"
     "to re-enable peer addressing on from a context which has already had peer\n"
     "addressing enabled.\n"},
    {705, "cudaErrorPeerAccessNotEnabled",
     "This error indicates that cudaDeviceDisablePeerAccess() is trying to disable\n"
     "peer addressing which has not been enabled yet via\n"
     "cudaDeviceEnablePeerAccess().\n"},
    {216, "cudaErrorDeviceAlreadyInUse",
     "This indicates that a call tried to access an exclusive-thread device that\n"
     "is already in use by a different thread.\n"},
    {5, "cudaErrorProfilerDisabled",
     "This indicates profiler is not initialized for this run. This can happen\n"
     "when the application is running with external profiling tools like visual\n"
     "profiler.\n"},
    {6, "cudaErrorProfilerNotInitialized",
     "Deprecated: This error return is deprecated as of CUDA 5.0. It is no longer\n"
     "an error to attempt to enable/disable the profiling via cudaProfilerStart or\n"
     "cudaProfilerStop without initialization.\n"},
    {7, "cudaErrorProfilerAlreadyStarted",
     "Deprecated: This error return is deprecated as of CUDA 5.0. It is no longer\n"
     "an error to call cudaProfilerStart() when profiling is already enabled.\n"},
    {8, "cudaErrorProfilerAlreadyStopped",
     "Deprecated: This error return is deprecated as of CUDA 5.0. It is no longer\n"
     "an error to call cudaProfilerStop() when profiling is already disabled.\n"},
    {127, "cudaErrorStartupFailure", "This indicates an internal startup failure in the CUDA runtime.\n"},
    {10000, "cudaErrorApiFailureBase",
     "Any unhandled CUDA driver error is added to this value and returned via the\n"
     "runtime. Production releases of CUDA should not return such errors.\n"},
};

// Name, colon, line break and description of one entry, built on first use.
struct TExplanations {
    // One fixed buffer of 1024 characters for each row of the table, at the same index, so the
    // position found in one array serves the other. The first dimension is computed from the
    // table, so a new row gets its buffer without an edit here. The second is a limit to check
    // when adding a row: name, colon, line break, description and terminator must fit in it
    // together.
    char text[sizeof(kErrors) / sizeof(kErrors[0])][1024];
    // Joins the three parts for the whole table at once, so that later lookups only hand out
    // pointers and need no allocation, no formatting and no buffer from the caller.
    TExplanations() {
        // Each pass fills one row by appending in output order. For the first row the length grows
        // from 0 to 11 with "cudaSuccess", to 13 with the colon and line break, and to 22 with
        // "Success!" and its line break, followed by the terminator.
        for (size_t i = 0; i < sizeof(kErrors) / sizeof(kErrors[0]); ++i) {
            // strncat looks for the end of the existing string before it writes, and the array has
            // no initializer of its own. Without this terminator an object outside static storage
            // would be searched from indeterminate bytes.
            text[i][0] = '\0';
            // The bound of strncat counts the characters to append and not the terminator, which
            // it writes in addition. The 1 taken off keeps that terminator inside the row: at most
            // 1023 characters and then the zero.
            strncat(text[i], kErrors[i].name, sizeof(text[i]) - 1);
            // From here on the bound is the space left, not the size of the row, so the current
            // length is measured again before each append. After "cudaSuccess" it is 1024 - 11 - 1
            // = 1012. The unsigned subtraction cannot wrap, because the length is at most 1023 and
            // the result then is 0, which appends nothing.
            strncat(text[i], ":\n", sizeof(text[i]) - strlen(text[i]) - 1);
            // A description too long for the space left is cut without any signal, and its closing
            // line break is lost with the tail. For the first row the bound is 1024 - 13 - 1 =
            // 1010, of which 9 characters are used.
            strncat(text[i], kErrors[i].text, sizeof(text[i]) - strlen(text[i]) - 1);
        }
    }
};

} // namespace

// Scans the table for an exact match and returns the row's own string literal, which lives as long
// as the program and must not be freed. A non-null result can be passed straight to
// ExplanationOfName, which searches the same table: 100 gives "cudaErrorNoDevice", and that name
// gives its text. A null result can be passed on as well and comes back as null.
const char* RuntimeErrorName(int code) {
    // The first matching row wins, so a code entered twice would always yield the earlier name.
    // Only equality counts: 10000 finds cudaErrorApiFailureBase, but 10001 finds nothing, although
    // that row's description speaks of values added to the base.
    for (const TRuntimeError& e : kErrors)
        if (e.code == code) return e.name;
    // Reached by a code without a row, such as 10. Callers must test for null before they print or
    // compare the name; 0 is not such a case, as it has a row of its own and yields "cudaSuccess".
    return nullptr;
}

// Finds the row by name and returns the text prepared for the same index. The pointer refers to
// static storage: the caller neither frees nor changes it, and it stays valid across later calls,
// which do not rewrite the buffers. The text already starts with the name, so a caller that prints
// the name as well would show it twice.
const char* ExplanationOfName(const char* name) {
    // strcmp has no defined behaviour for a null pointer, so null is answered here, with the same
    // result as an unknown name. Standing before the static object, this return also leaves the
    // texts unbuilt.
    if (!name) return nullptr;
    // Constructed when control first passes this line, so a run that never asks for an explanation
    // never pays for the joining. The language guarantees that the construction happens once even
    // when several threads arrive together, the others waiting until it is done. After that the
    // object is const and only read, so lookups need no lock.
    static const TExplanations explanations;
    // The search runs over the names in the table and not over the joined texts, since those carry
    // the colon and description after the name and would never compare equal. The comparison is
    // exact and case-sensitive: "cudaErrorNoDevice" matches, while "cudaerrornodevice" or the name
    // with a trailing space does not.
    for (size_t i = 0; i < sizeof(kErrors) / sizeof(kErrors[0]); ++i)
        if (strcmp(kErrors[i].name, name) == 0) return explanations.text[i];
    // An unknown name, the empty string included, ends here after a full scan. No substitute text
    // is made up, so the caller has to supply its own wording for errors outside the table.
    return nullptr;
}
