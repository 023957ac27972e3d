#include "desktop/registry_access.h"

namespace quillbay {
namespace {

// Only Windows has a registry; the window switches the feature off elsewhere,
// so these calls are never made outside tests.
class NoRegistry : public RegistryAccess {
public:
    std::unique_ptr<RegistryKey> create_key(const std::string&) override { fail(); }
    std::unique_ptr<RegistryKey> open_key_for_read(const std::string&) override { fail(); }
    void delete_key(const std::string&) override { fail(); }

private:
    [[noreturn]] static void fail() {
        throw RegistryError(RegistryFailure::other, "no registry on this system");
    }
};

}  // namespace

std::shared_ptr<RegistryAccess> make_system_registry() { return std::make_shared<NoRegistry>(); }

}  // namespace quillbay
