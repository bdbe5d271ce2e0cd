/*
 * Passes on just the options that were given, so a service whose option is empty keeps its current
 * setting.
 */
#include "apps/memory_game/service_options.hpp"

#include "engine/core/random.hpp"
#include "engine/platform/app_services.hpp"

namespace app {

void apply_service_options(const options& o) {
    if (!o.language.empty()) {
        engine::set_language_override(o.language);
    }
    if (!o.probe_url.empty()) {
        engine::set_probe_url(o.probe_url);
    }
    if (!o.store_host.empty()) {
        engine::set_store_host(o.store_host);
    }
    if (!o.bundle_id.empty()) {
        engine::set_bundle_identifier(o.bundle_id);
    }
    // Tests for presence, not value, so a seed of 0 still counts.
    if (o.seed) {
        engine::rng().seed(*o.seed);
    }
}

}  // namespace app
