#pragma once

// Constants of the beam-quality figures.
namespace qolva::quality {

// Half-value layers are found to well within the 0.001 mm they are shown with.
inline constexpr double kThicknessToleranceCm = 1e-7;
// No filter of interest is thicker than a metre; a beam that passes more is not halved at all.
inline constexpr double kThickestFilterCm = 100.0;
// The effective energy is looked for from 2 keV up, above aluminium's K edge (1.56 keV), where
// its coefficient falls monotonically.
inline constexpr int kAluminiumAboveKEdgeBin = 4;
// The range of added aluminium that a wanted HVL1 is matched in, and how closely.
inline constexpr double kMostAddedAluminiumMm = 50.0;
inline constexpr double kMatchToleranceMm = 1e-4;

}  // namespace qolva::quality
