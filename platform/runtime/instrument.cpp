/*
 * Turns a program's table of plain function pointers into the remote::Model that the servers work
 * from, and hands it over. Index bounds, entries and words are read once here, while current
 * values and limits stay behind callables that ask the program each time.
 */
#include "platform/runtime/instrument.h"

#include "platform/remote/hand_off.h"
#include "platform/remote/model.h"

using namespace qm70;

namespace {

// ChannelNumber leaves the switch and shares the final return with a value outside the
// enumeration.
remote::Quantity QuantityOf(InstrumentQuantity q) {
    switch (q) {
    case AcquireMode:
        return remote::Quantity::kAcquireMode;
    case VerticalScale:
        return remote::Quantity::kVerticalScale;
    case TimebaseScale:
        return remote::Quantity::kTimebaseScale;
    case RecordPoints:
        return remote::Quantity::kPoints;
    case VerticalPosition:
        return remote::Quantity::kVerticalPosition;
    case TimebasePosition:
        return remote::Quantity::kTimebasePosition;
    case ChannelNumber:
        break;
    }
    return remote::Quantity::kChannel;
}

} // namespace

void DeclareInstrument(const InstrumentTable& table) {
    if (!remote::Enabled()) return;
    remote::Model model;
    for (std::uint8_t i = 0; i < table.SettingCount; ++i) {
        const InstrumentSetting& row = table.Settings[i];
        remote::Setting s;
        s.quantity = QuantityOf(row.Quantity);
        s.label = row.Label ? row.Label : "";
        s.indexed = row.Entry || row.Word;
        if (s.indexed) {
            // An index's bounds are the table's: fixed.
            s.first = row.Least();
            // Entries and words are stored from position 0, so position k belongs to index first +
            // k: with Least() at 2, index 5 is found at 3. Users of the model must subtract first.
            for (std::int16_t index = row.Least(); index <= row.Most(); ++index) {
                if (row.Entry) s.entries.push_back(row.Entry(index));
                if (row.Word) s.words.emplace_back(row.Word(index));
            }
        }
        s.large_step = row.LargeStep;
        // Each closure copies the function pointer and not a reference to row, so it stays valid
        // after the caller's table is gone.
        s.value = [f = row.Value] { return int(f()); };
        s.least = [f = row.Least] { return int(f()); };
        s.most = [f = row.Most] { return int(f()); };
        s.handler = [f = row.Handler](int code) { f(std::uint8_t(code)); };
        model.settings.push_back(std::move(s));
    }
    if (table.ResetKey) model.reset_key = table.ResetKey;
    model.channels = table.ChannelCount;
    model.modes = table.ModeCount;
    model.decimals = table.Decimals;
    if (auto figures = table.Figures) {
        model.figures = [figures](int channel, int mode, remote::Figures* out) {
            InstrumentFigures f{};
            // A channel without figures returns before this, leaving the caller's output
            // untouched.
            if (!figures(std::uint8_t(channel), std::uint8_t(mode), &f)) return false;
            *out = {f.MeanCode, f.Mean, f.PeakToPeak, f.Maximum, f.Minimum};
            return true;
        };
    }
    if (auto rate = table.Rate) model.rate = rate;
    remote::DeclareModel(std::move(model));
}
