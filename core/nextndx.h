// Unique record numbers from the counter file NDX_CTRL.
#pragma once
#include <cstdint>
#include <optional>

// The next unique number (0 when none could be handed out). With a reset
// value, sets the next number instead and hands out none.
int32_t NEXTNDX(std::optional<int32_t> lock = {}, std::optional<int32_t> reset = {},
                std::optional<int32_t> close = {});
