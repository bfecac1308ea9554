// Under AddressSanitizer a request the heap cannot serve must come back as null, as it does from the
// plain heap, so that the pool's failure path runs; requests above 64 GiB are refused outright so
// that tests can make a row's allocation fail whatever the machine's overcommit policy. The sanitizer
// runtime finds this hook by dynamic lookup, so it stays visible in a program built with hidden visibility.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
    return "allocator_may_return_null=1:max_allocation_size_mb=65536";
}
