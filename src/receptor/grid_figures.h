#pragma once

#include <array>
#include <cmath>

#include "receptor/image_receptor.h"

namespace qolva {

// A measured figure and its standard uncertainty; both NaN where the run cannot give them.
struct Measured {
  double value = std::nan("");
  double sigma = std::nan("");
};

// What the grid does to the image, measured on the photons of one run as the grid standards
// define it: ratios of energy landed in the central 4 x 4 pixels, with (Ep,grid, Es,grid) and
// without (Ep, Es) the grid's weights.
struct GridFigures {
  Measured primaryTransmission;         // Tp = Ep,grid / Ep
  Measured scatterTransmission;         // Ts = Es,grid / Es
  Measured totalTransmission;           // Tt = (Ep,grid + Es,grid) / (Ep + Es)
  Measured buckyFactor;                 // B = 1 / Tt
  Measured contrastImprovement;         // K = Tp / Tt
  Measured selectivity;                 // Σ = Tp / Ts
  Measured qFactor;                     // Q = Tp² / Tt
  Measured scatterToPrimaryCentreGrid;  // Es,grid / Ep,grid
  // The contrasts of the total image with the grid, as ReceptorSummary reckons them without it.
  Measured boneContrastTotalGrid;
  Measured lungContrastTotalGrid;
};

// All NaN for a receptor without a grid, or before two histories.
GridFigures gridFigures(const ImageReceptor& receptor);

// The figures by name, for the result files: the key, and the member.
struct GridFigureField {
  const char* key;
  Measured GridFigures::*member;
};
inline constexpr std::array<GridFigureField, 10> kGridFigureFields{{
    {"primaryTransmission", &GridFigures::primaryTransmission},
    {"scatterTransmission", &GridFigures::scatterTransmission},
    {"totalTransmission", &GridFigures::totalTransmission},
    {"buckyFactor", &GridFigures::buckyFactor},
    {"contrastImprovement", &GridFigures::contrastImprovement},
    {"selectivity", &GridFigures::selectivity},
    {"qFactor", &GridFigures::qFactor},
    {"scatterToPrimaryCentreGrid", &GridFigures::scatterToPrimaryCentreGrid},
    {"boneContrastTotalGrid", &GridFigures::boneContrastTotalGrid},
    {"lungContrastTotalGrid", &GridFigures::lungContrastTotalGrid},
}};

}  // namespace qolva
