// The cost of one link of the password hash chain against one PBKDF2 round, which sets how long
// a new password's 2b-link chain takes after the 100 ms calibration.

#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include "firmware/common/PasswordHash.h"

static void BM_HashChain(benchmark::State& state) {
    SecureBytes form;
    std::size_t length = PasswordToUTF16("correct horse", form, TrbVersion{2, 0});
    uint8_t out[kPasswordHashSize];
    const auto links = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        ComputePasswordHash(TrbVersion{2, 0}, kTrbUserIdentifier, form.data(), length, 42, links, out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * links);
}
BENCHMARK(BM_HashChain)->Arg(1000)->Arg(100000);

static void BM_Pbkdf2Sha224(benchmark::State& state) {
    const char password[] = "correct horse";
    const unsigned char salt[8] = {};
    unsigned char key[32];
    const int rounds = static_cast<int>(state.range(0));
    for (auto _ : state) {
        PKCS5_PBKDF2_HMAC(password, sizeof password - 1, salt, sizeof salt, rounds, EVP_sha224(), sizeof key, key);
        benchmark::DoNotOptimize(key);
    }
    state.SetItemsProcessed(state.iterations() * rounds);
}
BENCHMARK(BM_Pbkdf2Sha224)->Arg(100000);

BENCHMARK_MAIN();
