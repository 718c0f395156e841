/* Stand-in for the CUDA driver library with two devices, for the GPU listing
   tests. With STANDIN_OLD_API it exports only the old memory query and fails
   the name query of the second device. */
#include <stddef.h>
#include <string.h>

int cuInit(unsigned int flags) {
    return flags == 0 ? 0 : 1;
}

int cuDeviceGetCount(int* count) {
    *count = 2;
    return 0;
}

int cuDeviceGetName(char* name, int len, int dev) {
    static const char* const NAMES[2] = {"Stand-in Alpha", "Stand-in Beta"};
    if (dev < 0 || dev > 1 || len < 16) return 101;
#ifdef STANDIN_OLD_API
    if (dev == 1) return 100;
#endif
    strcpy(name, NAMES[dev]);
    return 0;
}

#ifdef STANDIN_OLD_API
int cuDeviceTotalMem(unsigned int* bytes, int dev) {
    *bytes = dev == 0 ? 536870912u : 1048576u;
    return 0;
}
#else
int cuDeviceTotalMem_v2(size_t* bytes, int dev) {
    *bytes = dev == 0 ? (size_t)3221225472u : 3670016;
    return 0;
}
#endif
