#pragma once

// Environment variables read while the command line is settled.

namespace runner {

/// Any value but "0" turns capture off, unless an option already did.
inline constexpr const char* capture_variable = "GOLDEN_NO_CAPTURE";
/// Any value but "0" turns shuffling on; read only behind the gate.
inline constexpr const char* shuffle_variable = "GOLDEN_SHUFFLE";
/// A decimal seed; read only behind the gate and only without --shuffle-seed.
inline constexpr const char* shuffle_seed_variable = "GOLDEN_SHUFFLE_SEED";
/// Its mere presence (also empty) lets -Z unstable-options open the gate.
inline constexpr const char* bootstrap_variable = "GOLDEN_EXPERIMENTAL";

}  // namespace runner
