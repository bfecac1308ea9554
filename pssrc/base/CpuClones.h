// Hot loops compiled twice, for the baseline x86-64 processor and for one with AVX2, the copy picked
// when the library loads. The AVX2 copy has single instructions for rounding (the baseline needs a
// branchy sequence) and byte shuffles; its arithmetic is the baseline's, operation for operation (no
// fused multiply-add), so both copies give the same results. Thread-sanitised builds keep the
// baseline copy alone: the sanitizer instruments the picking function, which runs while the program
// is loaded, before the sanitizer's runtime is ready, and the program crashes at start.
#pragma once

#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define MV_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define MV_AVX2_CLONES
#endif
