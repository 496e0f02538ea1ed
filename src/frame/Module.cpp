// Load-time and unload-time hooks of the shared library. There is no framework to register
// with on this platform, so they do nothing a client can observe.
namespace {

__attribute__((constructor)) void VornTagModuleAttach() {}
__attribute__((destructor)) void VornTagModuleDetach() {}

}  // namespace
