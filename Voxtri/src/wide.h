#pragma once
// Marks a hot function for AVX-512 and AVX2 copies chosen at load time.
// Contraction into fused multiply-adds stays off (-ffp-contract=off) and
// nothing is reassociated, so each lane computes exactly what the baseline
// build computes and the output is bit-identical on every machine.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define VOXTRI_WIDE __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define VOXTRI_WIDE
#endif
