// Preloaded into bench_resume for its reference runs: libpulse then says it
// is 17.0, whose stream clock no longer breaks on an uncork, and the
// controller resumes by uncorking, as it does on such a system.
extern "C" const char *pa_get_library_version(void)
{
    return "17.0.0";
}
