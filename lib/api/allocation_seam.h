#pragma once
// A seam for the tests: the C API's handles are allocated through it, so that a test can
// make an allocation fail and see KAVRIN_OUT_OF_MEMORY, which no machine gives on demand.
// Not exported from the shared library.

// After `count` more handle allocations on this thread, the next one throws
// std::bad_alloc (once); -1 lets every allocation through, as without the seam.
void failHandleAllocationAfter(int count);
