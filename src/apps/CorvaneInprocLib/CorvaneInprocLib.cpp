// Library block of CorvaneInprocLib, loaded into the CAD host's process.
// Its exported entry points are added together with the CAD link they call.
extern "C" {
__attribute__((visibility("default"))) int cvnLibraryVersion()
{
    return 1;
}
}
