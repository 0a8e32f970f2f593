#include "hux/effect.h"

#include <cmath>
#include <functional>
#include <utility>

namespace hux {

namespace {
// Room reserved up front so that the block path never allocates: ids for every
// parameter of the largest effect, events for a busy block.
constexpr std::size_t kReservedIds = 256;
constexpr std::size_t kReservedEvents = 512;
}  // namespace

EffectBase::EffectBase(IHost& host) : binding(&host) {
    pending.reserve(kReservedIds);
    changed.reserve(kReservedIds);
    std::vector<Event> storage;
    storage.reserve(kReservedEvents);
    event_queue = std::priority_queue<Event>(std::less<Event>(), std::move(storage));
}

void EffectBase::apply_program(const Program& program) {
    for (Parameter* parameter : param_list) {
        const auto it = program.values.find(parameter->id);
        if (it == program.values.end()) continue;
        // A NaN from outside is never stored: the record is skipped, the id not marked.
        const float plain = it->second;
        if (std::isnan(plain)) continue;
        const float internal = parameter->from_plain(plain);
        if (std::isnan(internal)) continue;
        parameter->value = clamp(internal, parameter->min, parameter->max);
        mark_changed(parameter->id);
    }
}

void EffectBase::mark_changed(std::uint32_t id) {
    std::lock_guard<std::mutex> guard(pending_lock);
    pending.insert(id);
}

void EffectBase::take_pending() noexcept {
    // Each exchange starts empty, so a hook never runs twice for one change; ids that
    // cannot be taken now stay pending for a later block.
    changed.clear();
    if (pending_lock.try_lock()) {
        changed.swap(pending);  // pending continues, empty, on the storage changed had
        pending_lock.unlock();
    }
}

void EffectBase::clear_events() noexcept {
    while (!event_queue.empty()) event_queue.pop();
}

Program current_program(const EffectBase& effect, std::uint32_t number) {
    Program program;
    program.number = number;
    program.values.reserve(effect.param_list.size());
    for (const Parameter* parameter : effect.param_list)
        program.values.emplace(parameter->id, parameter->to_plain(parameter->value));
    return program;
}

}  // namespace hux
