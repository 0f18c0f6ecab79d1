// A tiny outside library for the module-loading tests: one exported function,
// built once beside the test program and once into a folder of its own.
extern "C" __attribute__((visibility("default"))) int TestModuleAnswer(int x)
{
    return x * 2 + TESTMODULE_BIAS;
}
