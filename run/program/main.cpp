// The CPU program: every plane is computed by the CPU threads.
#include "run/RunControl.h"

int main(int argc, char** argv) {
    return sim25d_main(argc, argv);
}
