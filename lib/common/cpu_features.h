#pragma once
// What the processor offers the two stages that have vector forms (the sample reversal and
// the pattern rows), asked once for both: each cpuid instruction traps to the hypervisor
// on a virtual machine, about 4 us apiece here, and a small module converts in 1 ms.
struct CpuFeatures {
    bool avx2 = false;
    // AVX-512 with the byte and word instructions, the 128- and 256-bit forms and byte
    // compression, with the system saving the registers.
    bool avx512Rows = false;
};

// Always all false off x86-64 or where the compiler cannot ask.
const CpuFeatures& cpuFeatures();
