#include "engine/core/TRitmManager.h"

namespace strovel {

void TRitmManager::compute(const TDynArrRR& /*rrs*/, int /*rrCount*/, double /*dt*/, TRitmStruc& out) {
    out = TRitmStruc{};
}

}  // namespace strovel
