/*
 * Sends static aircraft off by entries of callsign and stand instead of references, so an entry
 * stays usable while the aircraft list changes. Entries are matched against staticAircraft one at
 * a time, and a match goes to gf_letStaticGo, which acts by the aircraft's state.
 */
#include "engine/parking/static_removals.h"

#include "engine/engine_state.h"
#include "engine/parking/static_lists.h"
#include "engine/removal.h"
#include "run_state/busy.h"

#include <algorithm>

void lf_listRemoval(const ozk::AiAircraft &t) {
    staticRemovals.push_back({t.identity.callsign, t.standId});
}

void gf_removeReplacedStatic(ozk::AiAircraft &t) {
    // Listed first, because gf_letStaticGo changes the state and can erase the element behind t.
    if (t.state == ozk::LifecycleState::InSim) lf_listRemoval(t);
    gf_letStaticGo(t);
}

void lf_executeStaticRemovals() {
    while (!staticRemovals.empty()) {
        const ozk::StaticRemoval entry = std::move(staticRemovals.back());
        staticRemovals.pop_back();
        const auto inSimOrLeaving = [](const ozk::AiAircraft &a) {
            return a.state == ozk::LifecycleState::InSim || a.state == ozk::LifecycleState::Removing;
        };
        // A static still queued for creation goes only by its callsign: it is withdrawn from the queue.
        const auto named = [&](const ozk::AiAircraft &a) {
            return (inSimOrLeaving(a) || a.state == ozk::LifecycleState::CreationQueued) &&
                   a.identity.callsign == entry.callsign;
        };
        auto it = std::find_if(staticAircraft.begin(), staticAircraft.end(),
                               [&](const ozk::AiAircraft &a) { return named(a) && a.standId == entry.sid; });
        // The stand alone decides only when no static bears the callsign; if one bears it at
        // another stand, the entry is dropped without effect.
        if (it == staticAircraft.end() && std::none_of(staticAircraft.begin(), staticAircraft.end(), named))
            it = std::find_if(staticAircraft.begin(), staticAircraft.end(),
                              [&](const ozk::AiAircraft &a) { return inSimOrLeaving(a) && a.standId == entry.sid; });
        if (it != staticAircraft.end()) gf_letStaticGo(*it);
    }
    if (!staticCandidates.empty()) gf_setBusy();
}
