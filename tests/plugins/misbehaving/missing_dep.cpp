// A library that tp_needs_missing.dll links against and that is never beside it.
#if defined(_WIN32)
#define TP_DEP_EXPORT extern "C" __declspec(dllexport)
#else
#define TP_DEP_EXPORT extern "C" __attribute__((visibility("default")))
#endif

TP_DEP_EXPORT int tp_missing_dep_value() { return 1; }
