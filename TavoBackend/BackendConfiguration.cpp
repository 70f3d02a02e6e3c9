#include "TavoBackend/BackendConfiguration.hpp"

#include "TavoBackend/BuildSettings.hpp"

namespace tavo {

BackendConfiguration BackendConfiguration::standard() {
    // A function-local static is initialised once, even when first read from
    // several threads at once.
    static const BackendConfiguration standard{TAVO_BACKEND_SERVICE_BASE_URL, "X-Pictavo"};
    return standard;
}

}  // namespace tavo
