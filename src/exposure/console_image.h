#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

// The radiograph as a digital system's console makes it from the detector's mean image: the
// quantum noise of the exposure's photons, a logarithmic transfer with the detector's saturation,
// exposure recognition (the collimated field's histogram mapped to a fixed grey range, whatever
// the mAs) and the user's window and level. Pure functions on arrays of elements, row by row.
namespace qolva {

// A seed for the noise keyed by what the picture shows (the settings' numbers and the number of
// the draw), not by the clock: the same settings give the same picture, "new noise" the next.
std::uint64_t noiseSeed(std::initializer_list<double> settings, std::uint64_t draw);

// Each element's detected quanta are a Poisson count of mean `meanQuanta[i]`; its signal is that
// count times the mean energy the detector keeps per detected quantum there,
// `signalPerQuantum[i]` (keV). Elements of mean 0 stay 0.
std::vector<double> drawQuantumNoise(const std::vector<double>& meanQuanta,
                                     const std::vector<double>& signalPerQuantum,
                                     std::uint64_t seed);
// The same into `signal` (as long as the means), for a part of an image.
void drawQuantumNoise(std::span<const double> meanQuanta, std::span<const double> signalPerQuantum,
                      std::uint64_t seed, std::span<double> signal);

// The logarithmic transfer: log of the signal, the signal first clipped at the element's
// saturation (a panel's read-out saturates; beyond it the lung's edge burns out), and raised to
// `floor` so that an element without signal has a finite value.
std::vector<double> logTransfer(const std::vector<double>& signal, double saturation, double floor);
void logTransfer(std::span<const double> signal, double saturation, double floor,
                 std::span<double> out);

// Exposure recognition, as a console finds the exposure from the image: the median of the log
// values inside the collimated field (mask non-zero) is mapped to grey 0.5 and a fixed latitude
// of log values (decades of signal, default one) to the whole grey range 0..1, the rest of the
// image by the same map. So any exposure of the same patient reaches the same greys: ten times
// the mAs moves every log value by ln 10, and the median with them, and leaves only the noise,
// √10 smaller.
struct ExposureRecognition {
  double medianLog = 0.0;
  double latitudeLog = 2.302585092994046;  // ln 10: one decade
};
ExposureRecognition recogniseExposure(const std::vector<double>& logValues,
                                      const std::vector<std::uint8_t>& fieldMask,
                                      double latitudeDecades = 1.0);

// Window and level on the recognised values (0..1 after recognition), then shown as a radiograph
// is read: much exposure dark, little exposure (bone) light. Grey 0 is black, 1 white.
struct WindowLevel {
  double window = 1.0;
  double level = 0.5;
};
std::vector<double> displayGrey(const std::vector<double>& values,
                                const ExposureRecognition& recognition, const WindowLevel& wl);
void displayGrey(std::span<const double> values, const ExposureRecognition& recognition,
                 const WindowLevel& wl, std::span<double> grey);

}  // namespace qolva
