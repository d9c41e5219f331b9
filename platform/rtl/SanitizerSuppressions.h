// The leaks that the address sanitizer is not to report: what libraries we stand on keep for the life
// of the process (the C library's locale loading, the embedded database engine's Unicode tables, the
// block that D-Bus keeps once Qt's platform plugin started it on a real X display, what the ODBC
// engine's PostgreSQL driver loses of a statement the server refuses), no leak of ours;
// what is ours is still checked. Included once, by the file that holds a program's main; does nothing in a
// build without the sanitizers.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:__argz_add_sep\n"
           "leak:libicuuc.so\n"
           "leak:libfbclient.so\n"
           "leak:libEngine12.so\n"
           "leak:libdbus-1.so\n"
           "leak:psqlodbcw.so\n"
           "leak:psqlodbca.so\n";
}
// What was left out is said nowhere: a program's standard error is part of what it answers.
// The runtime's watch of dynamic thread-local storage (__tls_get_addr) is off: it takes a block
// that lies at one offset in its page for one with a header of old C libraries and reads the words
// before it as the block's bounds, so that the walk at exit failed ("Tracer caught signal 11")
// wherever an allocation of the embedded database engine's happened to land there.
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0:intercept_tls_get_addr=0";
}
#endif
