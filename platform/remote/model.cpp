// The declared model and the state the main flow hands over: both behind
// one mutex, each a shared snapshot that a server keeps as long as it likes.
#include "platform/remote/model.h"

#include <cstdlib>
#include <mutex>

#include "platform/core/events.h"

namespace qm70::remote {
namespace {

struct Shelf {
    std::mutex mutex;
    std::shared_ptr<const Model> model;
    std::shared_ptr<const ModelState> state;
};

Shelf& TheShelf() {
    // Never destroyed: a server thread may still look at it while the
    // process exits.
    static Shelf* shelf = new Shelf;
    return *shelf;
}

} // namespace

void DeclareModel(Model model) {
    auto declared = std::make_shared<const Model>(std::move(model));
    Shelf& shelf = TheShelf();
    std::lock_guard lock(shelf.mutex);
    shelf.model = std::move(declared);
    shelf.state = nullptr;
}

std::shared_ptr<const Model> DeclaredModel() {
    Shelf& shelf = TheShelf();
    std::lock_guard lock(shelf.mutex);
    return shelf.model;
}

std::shared_ptr<const ModelState> LatestModelState() {
    Shelf& shelf = TheShelf();
    std::lock_guard lock(shelf.mutex);
    return shelf.state;
}

// The steps a person would make: large ones while the way is at least one
// large step, then small ones, each through the control's handler. A step
// that moves nothing ends it (the handler's own bound).
void ApplySetting(const Model* model, SettingRequest& request) {
    if (request.change) return request.change();
    if (!model) return;
    if (request.setting >= model->settings.size()) return;
    const Setting& s = model->settings[request.setting];
    int target = request.target;
    const int least = s.least(), most = s.most();
    if (target < least || target > most) {
        request.bounded.store(true);
        target = target < least ? least : most;
    }
    for (int now = s.value(); now != target;) {
        const int way = std::abs(target - now);
        const bool large = s.large_step > 1 && way >= s.large_step;
        if (target > now)
            s.handler(large ? kLargeIncrease : kSmallIncrease);
        else
            s.handler(large ? kLargeDecrease : kSmallDecrease);
        const int then = s.value();
        if (then == now) break;
        now = then;
    }
}

void HandOverModelState() {
    Shelf& shelf = TheShelf();
    std::shared_ptr<const Model> model;
    std::shared_ptr<const ModelState> last;
    {
        std::lock_guard lock(shelf.mutex);
        model = shelf.model;
        last = shelf.state;
    }
    // A program that declares nothing still says it has come to a key test.
    if (!model) {
        if (last) return;
        auto nothing = std::make_shared<const ModelState>();
        std::lock_guard lock(shelf.mutex);
        shelf.state = std::move(nothing);
        return;
    }
    // The program's own functions: one step, as its keys' actions are.
    core::Instruction step;
    // Gathered into the buffers of the last key test's (main flow only), so
    // that a key test that finds nothing changed allocates nothing; a change
    // is copied out for the servers.
    static ModelState gathered;
    ModelState& state = gathered;
    state.values.clear();
    state.least.clear();
    state.most.clear();
    state.figures.clear();
    state.rate.reset();
    for (const Setting& s : model->settings) {
        state.values.push_back(s.value());
        state.least.push_back(s.least());
        state.most.push_back(s.most());
    }
    for (int mode = 0; mode < model->modes; ++mode) {
        for (int channel = 0; channel < model->channels; ++channel) {
            Figures f;
            if (model->figures && model->figures(channel, mode, &f))
                state.figures.emplace_back(f);
            else
                state.figures.emplace_back();
        }
    }
    if (model->rate) state.rate = model->rate();
    if (last && *last == state) return;
    auto next = std::make_shared<const ModelState>(state);
    std::lock_guard lock(shelf.mutex);
    shelf.state = std::move(next);
}

} // namespace qm70::remote
