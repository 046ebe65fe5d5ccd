// Saving and restoring the keyboard set-up (alerted keys and key aliases)
// around each screen, in save areas owned by the calling procedure.
#pragma once
#include <array>
#include <cstdint>
#include <span>

// The save areas: the 16 alert ranges (low, high) in 64 bytes, and a handle
// on a saved copy of the alias list in 16 bytes (all zero: empty).
using AlertArea = std::array<uint8_t, 64>;
using AliasArea = std::array<uint8_t, 16>;

// Releases the saved alias copy an area holds, leaving it empty.
void FORGET_ALIAS(std::span<uint8_t> area);
// Releases every saved copy, as at program start (for a fresh start, such
// as the next test): an area that still names one then restores nothing
// (error 5) until FORGET_ALIAS empties it.
void forget_saved_aliases();

// A procedure's pair of save areas; a copy still held when the procedure
// ends is released with it.
struct KeySave {
  AlertArea xgSaveAlert{};
  AliasArea xgSaveAlias{};
  KeySave() = default;
  KeySave(const KeySave&) = delete;
  KeySave& operator=(const KeySave&) = delete;
  ~KeySave() { FORGET_ALIAS(xgSaveAlias); }
};

// The five table routines; the alias ones leave error 0, 5, 8 or 13.
void GETALERT(std::span<uint8_t> area);
void PUTALERT(std::span<const uint8_t> area);
void SAVE_ALIAS(std::span<uint8_t> area);
void REST_ALIAS(std::span<uint8_t> area);
void PUT_ALIAS(std::span<uint8_t> area);

// An omitted area is an empty span.
void SAVEKEYS(std::span<uint8_t> xgSaveAlert, std::span<uint8_t> xgSaveAlias);
void RESTKEYS(std::span<uint8_t> xgSaveAlert, std::span<uint8_t> xgSaveAlias, int mode = 4);

inline void SAVEKEYS(KeySave& save) { SAVEKEYS(save.xgSaveAlert, save.xgSaveAlias); }
inline void RESTKEYS(KeySave& save, int mode = 4) {
  RESTKEYS(save.xgSaveAlert, save.xgSaveAlias, mode);
}
