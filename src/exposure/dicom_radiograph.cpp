// The console's radiograph as the attributes of a Digital X-Ray Image for Presentation, encoded
// by the DCMTK module (dicom_encoding.h), which is loaded the first time a file is written.
#include "exposure/dicom_radiograph.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>

#include "exposure/dicom_encoding.h"

namespace qolva {
namespace {

constexpr double kMmPerCm = 10.0;
// µGy·cm² per dGy·cm²: 1 dGy = 10⁵ µGy.
constexpr double kUGyPerDGy = 1e5;
constexpr double kUGyPerMGy = 1e3;
constexpr double kMicroAsPerMAs = 1e3;
// The SOP class: Digital X-Ray Image Storage - For Presentation.
constexpr const char* kDigitalXRayForPresentation = "1.2.840.10008.5.1.4.1.1.1.1";
// The phantom, as the only patient the file names.
constexpr const char* kPhantomName = "Qolva^Water phantom";
constexpr const char* kPhantomId = "QOLVA-PHANTOM";

// The tags of the attributes the file holds, by their DICOM keywords.
namespace tag {
constexpr DicomTag SOPClassUID{0x0008, 0x0016};
constexpr DicomTag SOPInstanceUID{0x0008, 0x0018};
constexpr DicomTag InstanceCreationDate{0x0008, 0x0012};
constexpr DicomTag InstanceCreationTime{0x0008, 0x0013};
constexpr DicomTag PatientName{0x0010, 0x0010};
constexpr DicomTag PatientID{0x0010, 0x0020};
constexpr DicomTag PatientBirthDate{0x0010, 0x0030};
constexpr DicomTag PatientSex{0x0010, 0x0040};
constexpr DicomTag StudyInstanceUID{0x0020, 0x000d};
constexpr DicomTag StudyDate{0x0008, 0x0020};
constexpr DicomTag StudyTime{0x0008, 0x0030};
constexpr DicomTag ReferringPhysicianName{0x0008, 0x0090};
constexpr DicomTag StudyID{0x0020, 0x0010};
constexpr DicomTag AccessionNumber{0x0008, 0x0050};
constexpr DicomTag StudyDescription{0x0008, 0x1030};
constexpr DicomTag Modality{0x0008, 0x0060};
constexpr DicomTag SeriesInstanceUID{0x0020, 0x000e};
constexpr DicomTag SeriesNumber{0x0020, 0x0011};
constexpr DicomTag PresentationIntentType{0x0008, 0x0068};
constexpr DicomTag Manufacturer{0x0008, 0x0070};
constexpr DicomTag ManufacturerModelName{0x0008, 0x1090};
constexpr DicomTag SoftwareVersions{0x0018, 0x1020};
constexpr DicomTag InstanceNumber{0x0020, 0x0013};
constexpr DicomTag PatientOrientation{0x0020, 0x0020};
constexpr DicomTag ContentDate{0x0008, 0x0023};
constexpr DicomTag ContentTime{0x0008, 0x0033};
constexpr DicomTag ImageType{0x0008, 0x0008};
constexpr DicomTag DerivationDescription{0x0008, 0x2111};
constexpr DicomTag BurnedInAnnotation{0x0028, 0x0301};
constexpr DicomTag LossyImageCompression{0x0028, 0x2110};
constexpr DicomTag ContentQualification{0x0018, 0x9004};
constexpr DicomTag SamplesPerPixel{0x0028, 0x0002};
constexpr DicomTag PhotometricInterpretation{0x0028, 0x0004};
constexpr DicomTag Rows{0x0028, 0x0010};
constexpr DicomTag Columns{0x0028, 0x0011};
constexpr DicomTag BitsAllocated{0x0028, 0x0100};
constexpr DicomTag BitsStored{0x0028, 0x0101};
constexpr DicomTag HighBit{0x0028, 0x0102};
constexpr DicomTag PixelRepresentation{0x0028, 0x0103};
constexpr DicomTag PixelIntensityRelationship{0x0028, 0x1040};
constexpr DicomTag PixelIntensityRelationshipSign{0x0028, 0x1041};
constexpr DicomTag RescaleIntercept{0x0028, 0x1052};
constexpr DicomTag RescaleSlope{0x0028, 0x1053};
constexpr DicomTag RescaleType{0x0028, 0x1054};
constexpr DicomTag PresentationLUTShape{0x2050, 0x0020};
constexpr DicomTag WindowCenter{0x0028, 0x1050};
constexpr DicomTag WindowWidth{0x0028, 0x1051};
constexpr DicomTag AcquisitionDeviceProcessingDescription{0x0018, 0x1400};
constexpr DicomTag ImageLaterality{0x0020, 0x0062};
constexpr DicomTag AnatomicRegionSequence{0x0008, 0x2218};
constexpr DicomTag AcquisitionContextSequence{0x0040, 0x0555};
constexpr DicomTag DetectorType{0x0018, 0x7004};
constexpr DicomTag DetectorConfiguration{0x0018, 0x7005};
constexpr DicomTag DetectorDescription{0x0018, 0x7006};
constexpr DicomTag ImagerPixelSpacing{0x0018, 0x1164};
constexpr DicomTag DetectorElementSpacing{0x0018, 0x7022};
constexpr DicomTag ExposureIndex{0x0018, 0x1411};
constexpr DicomTag TargetExposureIndex{0x0018, 0x1412};
constexpr DicomTag DeviationIndex{0x0018, 0x1413};
constexpr DicomTag KVP{0x0018, 0x0060};
constexpr DicomTag Exposure{0x0018, 0x1152};
constexpr DicomTag ExposureInuAs{0x0018, 0x1153};
constexpr DicomTag DistanceSourceToDetector{0x0018, 0x1110};
constexpr DicomTag DistanceSourceToPatient{0x0018, 0x1111};
constexpr DicomTag BodyPartThickness{0x0018, 0x11a0};
constexpr DicomTag EntranceDoseInmGy{0x0040, 0x8302};
constexpr DicomTag ImageAndFluoroscopyAreaDoseProduct{0x0018, 0x115e};
constexpr DicomTag HalfValueLayer{0x0040, 0x0314};
constexpr DicomTag FilterType{0x0018, 0x1160};
constexpr DicomTag FilterMaterial{0x0018, 0x7050};
constexpr DicomTag FilterThicknessMinimum{0x0018, 0x7052};
constexpr DicomTag FilterThicknessMaximum{0x0018, 0x7054};
constexpr DicomTag Grid{0x0018, 0x1166};
constexpr DicomTag GridAbsorbingMaterial{0x0018, 0x7040};
constexpr DicomTag GridSpacingMaterial{0x0018, 0x7041};
constexpr DicomTag GridThickness{0x0018, 0x7042};
constexpr DicomTag GridPitch{0x0018, 0x7044};
constexpr DicomTag GridAspectRatio{0x0018, 0x7046};
constexpr DicomTag GridFocalDistance{0x0018, 0x704c};
}  // namespace tag

// The attributes of one data set, in the order they are set.
class Attributes {
 public:
  void text(DicomTag tag, const std::string& value) {
    list_.push_back({tag, DicomValue::Text, value, 0});
  }
  // A type 2 attribute without a value: present, empty.
  void empty(DicomTag tag) { list_.push_back({tag, DicomValue::Empty, {}, 0}); }
  void decimal(DicomTag tag, double value) {
    const std::string text = dicomDecimal(value);
    // No DS holds a number that is not finite; the attribute is left out rather than made up.
    if (!text.empty()) this->text(tag, text);
  }
  void integer(DicomTag tag, long value) { text(tag, std::to_string(value)); }
  void unsignedShort(DicomTag tag, std::uint16_t value) {
    list_.push_back({tag, DicomValue::UnsignedShort, {}, value});
  }
  void emptySequence(DicomTag tag) { list_.push_back({tag, DicomValue::EmptySequence, {}, 0}); }
  void newUid(DicomTag tag) { list_.push_back({tag, DicomValue::NewUid, {}, 0}); }
  std::vector<DicomAttribute>& list() { return list_; }

 private:
  std::vector<DicomAttribute> list_;
};

// The local date and time as DA (YYYYMMDD) and TM (HHMMSS).
void localDateTime(std::string& date, std::string& time) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y%m%d", &local);
  date = text;
  std::strftime(text, sizeof text, "%H%M%S", &local);
  time = text;
}

std::string detectorType(DetectorKind kind) {
  switch (kind) {
    case DetectorKind::CsI:
    case DetectorKind::Gos:
      return "SCINTILLATOR";
    case DetectorKind::ASe:
      return "DIRECT";
    case DetectorKind::AirKerma:
    case DetectorKind::Energy:
      break;
  }
  return {};  // an ideal reference, of none of the kinds a real detector is
}

std::string detectorDescription(const DetectorDesign& d) {
  if (d.kind == DetectorKind::AirKerma) {
    return "ideal air-kerma detector (a reference: each photon counts by its air kerma)";
  }
  if (d.kind == DetectorKind::Energy) {
    return "ideal energy detector (a reference: each photon counts by its whole energy)";
  }
  const std::string layer = std::string(detectorMaterial(d.kind)) + " layer of " +
                            dicomDecimal(d.layerMgPerCm2) + " mg/cm2";
  if (!(d.coverMm > 0.0)) return layer + " without a front cover";
  return layer + " behind " + dicomDecimal(d.coverMm) + " mm of carbon-fibre composite";
}

void patientAndStudy(Attributes& a, const std::string& date, const std::string& time) {
  // Patient: the phantom alone, by a fixed name and identifier (which an archive files images
  // under); nothing of a person.
  a.text(tag::PatientName, kPhantomName);
  a.text(tag::PatientID, kPhantomId);
  a.empty(tag::PatientBirthDate);
  a.empty(tag::PatientSex);
  // General Study.
  a.newUid(tag::StudyInstanceUID);
  a.text(tag::StudyDate, date);
  a.text(tag::StudyTime, time);
  a.empty(tag::ReferringPhysicianName);
  a.text(tag::StudyID, "1");
  a.empty(tag::AccessionNumber);
  a.text(tag::StudyDescription, "Simulated radiograph of the water phantom");
  // General Series and DX Series.
  a.text(tag::Modality, "DX");
  a.newUid(tag::SeriesInstanceUID);
  a.integer(tag::SeriesNumber, 1);
  a.text(tag::PresentationIntentType, "FOR PRESENTATION");
}

void equipment(Attributes& a, const DicomRadiograph& image) {
  a.text(tag::Manufacturer, "Qolva");
  a.text(tag::ManufacturerModelName, image.program);
  a.text(tag::SoftwareVersions, QOLVA_VERSION);
}

void imageAndPixels(Attributes& a, const DicomRadiograph& image, const std::string& date,
                    const std::string& time) {
  // General Image and DX Image: computed from a simulation, not acquired from a patient.
  a.integer(tag::InstanceNumber, 1);
  // The phantom taken as a patient lying under the beam, the image hung as a radiograph taken
  // from the front is read: x (along a row) to the patient's left, y (down the rows) to the feet.
  a.text(tag::PatientOrientation, "L\\F");
  a.text(tag::ContentDate, date);
  a.text(tag::ContentTime, time);
  a.text(tag::ImageType, "DERIVED\\PRIMARY");
  a.text(tag::DerivationDescription,
         "Monte Carlo simulation of the phantom's radiograph, with the quantum noise of the "
         "exposure, as a digital console processes it");
  a.text(tag::BurnedInAnnotation, "NO");
  a.text(tag::LossyImageCompression, "00");
  a.text(tag::ContentQualification, "RESEARCH");
  // Image Pixel: 16-bit grey, 0 white, the values rising with the exposure.
  a.unsignedShort(tag::SamplesPerPixel, 1);
  a.text(tag::PhotometricInterpretation, "MONOCHROME1");
  a.unsignedShort(tag::Rows, static_cast<std::uint16_t>(image.rows));
  a.unsignedShort(tag::Columns, static_cast<std::uint16_t>(image.columns));
  a.unsignedShort(tag::BitsAllocated, 16);
  a.unsignedShort(tag::BitsStored, 16);
  a.unsignedShort(tag::HighBit, 15);
  a.unsignedShort(tag::PixelRepresentation, 0);
  // The console's log transfer: a higher value is more signal.
  a.text(tag::PixelIntensityRelationship, "LOG");
  a.text(tag::PixelIntensityRelationshipSign, "1");
  a.text(tag::RescaleIntercept, "0");
  a.text(tag::RescaleSlope, "1");
  a.text(tag::RescaleType, "US");
  a.text(tag::PresentationLUTShape, "INVERSE");
  // The values are the greys after the console's window and level: the whole range shown.
  a.text(tag::WindowCenter, "32768");
  a.text(tag::WindowWidth, "65536");
  a.text(tag::AcquisitionDeviceProcessingDescription,
         "log transfer, exposure recognition, window and level");
  // DX Anatomy Imaged: a phantom of no laterality; Acquisition Context: none recorded.
  a.text(tag::ImageLaterality, "U");
  a.emptySequence(tag::AnatomicRegionSequence);
  a.emptySequence(tag::AcquisitionContextSequence);
}

void detector(Attributes& a, const DicomRadiograph& image) {
  const DicomExposure& e = image.exposure;
  const std::string type = detectorType(e.detector.kind);
  if (type.empty()) {
    a.empty(tag::DetectorType);
  } else {
    a.text(tag::DetectorType, type);
  }
  a.text(tag::DetectorConfiguration, "AREA");
  a.text(tag::DetectorDescription, detectorDescription(e.detector));
  const std::string pitch = dicomDecimal(image.pitchMm);
  a.text(tag::ImagerPixelSpacing, pitch + "\\" + pitch);
  a.text(tag::DetectorElementSpacing, pitch + "\\" + pitch);
  a.decimal(tag::ExposureIndex, e.exposureIndex);
  a.decimal(tag::TargetExposureIndex, e.targetExposureIndex);
  a.decimal(tag::DeviationIndex, e.deviationIndex);
}

void acquisitionDose(Attributes& a, const DicomExposure& e) {
  a.decimal(tag::KVP, e.kv);
  // Exposure is an integer string of mAs: rounded, as it cannot hold 2.5; the µAs keep it.
  a.integer(tag::Exposure, std::lround(e.mAs));
  a.integer(tag::ExposureInuAs, std::lround(e.mAs * kMicroAsPerMAs));
  a.decimal(tag::DistanceSourceToDetector, (e.fsdCm + e.phantomDepthCm + e.gapCm) * kMmPerCm);
  a.decimal(tag::DistanceSourceToPatient, e.fsdCm * kMmPerCm);
  a.decimal(tag::BodyPartThickness, e.phantomDepthCm * kMmPerCm);
  a.decimal(tag::EntranceDoseInmGy, e.esakUGy / kUGyPerMGy);
  a.decimal(tag::ImageAndFluoroscopyAreaDoseProduct, e.kapUGyCm2 / kUGyPerDGy);
  a.decimal(tag::HalfValueLayer, e.hvl1MmAl);
}

void filtration(Attributes& a, const DicomExposure& e) {
  // Each filter's material and thickness, the values of a multi-valued attribute apart by '\'.
  std::string materials, thicknesses;
  int filters = 0;
  for (const auto& [name, mm] :
       {std::pair{"ALUMINUM", e.addedAluminiumMm}, std::pair{"COPPER", e.addedCopperMm}}) {
    if (!(mm > 0.0)) continue;
    if (filters++ > 0) {
      materials += '\\';
      thicknesses += '\\';
    }
    materials += name;
    thicknesses += dicomDecimal(mm);
  }
  a.text(tag::FilterType, filters == 0 ? "NONE" : filters == 1 ? "FLAT" : "MULTIPLE");
  if (filters == 0) return;
  a.text(tag::FilterMaterial, materials);
  // A flat filter is as thick everywhere.
  a.text(tag::FilterThicknessMinimum, thicknesses);
  a.text(tag::FilterThicknessMaximum, thicknesses);
}

void grid(Attributes& a, const DicomExposure& e) {
  if (!e.grid) {
    a.text(tag::Grid, "NONE");
    return;
  }
  const GridDesign& g = *e.grid;
  // The program's grid moves during the exposure (its transmission is averaged over the strips'
  // phase), as a Bucky grid does.
  a.text(tag::Grid, g.parallel ? "RECIPROCATING\\PARALLEL" : "RECIPROCATING\\FOCUSED");
  a.text(tag::GridAbsorbingMaterial, "LEAD");
  a.text(tag::GridSpacingMaterial,
         g.interspace == GridInterspace::Fibre ? "FIBER (cellulose)" : "ALUMINUM");
  a.decimal(tag::GridThickness, g.heightCm() * kMmPerCm);
  a.decimal(tag::GridPitch, g.periodCm() * kMmPerCm);
  const auto [height, width] = dicomAspectRatio(g.ratio);
  a.text(tag::GridAspectRatio, std::to_string(height) + "\\" + std::to_string(width));
  if (!g.parallel) a.decimal(tag::GridFocalDistance, g.focusCm * kMmPerCm);
}

std::string checkImage(const DicomRadiograph& image) {
  constexpr int kMostElements = std::numeric_limits<std::uint16_t>::max();
  if (image.columns < 1 || image.columns > kMostElements || image.rows < 1 ||
      image.rows > kMostElements) {
    return "the image is " + std::to_string(image.columns) + " x " + std::to_string(image.rows) +
           " elements; a DICOM image has 1 to 65535 of each";
  }
  const std::size_t elements =
      static_cast<std::size_t>(image.columns) * static_cast<std::size_t>(image.rows);
  if (image.grey.size() != elements) {
    return "the image holds " + std::to_string(image.grey.size()) + " greys for its " +
           std::to_string(image.columns) + " x " + std::to_string(image.rows) + " elements";
  }
  if (!(image.pitchMm > 0.0) || !std::isfinite(image.pitchMm))
    return "the element pitch " + std::to_string(image.pitchMm) + " mm is not a size";
  for (std::size_t i = 0; i < elements; ++i) {
    if (!std::isfinite(image.grey[i])) {
      const std::size_t column = i % static_cast<std::size_t>(image.columns);
      const std::size_t row = i / static_cast<std::size_t>(image.columns);
      return "the grey of element (" + std::to_string(column) + ", " + std::to_string(row) +
             ") is not a number";
    }
  }
  return {};
}

// The encoding module: beside the running program (the build's folder), else where it is
// installed. Loaded once, and kept.
std::filesystem::path dicomModuleBesideProgram() {
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : program.parent_path() / kDicomModuleName;
}

}  // namespace

DicomEncodeFunction dicomEncoder(std::string& error) {
  static std::once_flag once;
  static DicomEncodeFunction encode = nullptr;
  static std::string why;
  std::call_once(once, [] {
    std::string tried;
    for (const std::filesystem::path& path :
         {dicomModuleBesideProgram(), std::filesystem::path(QOLVA_SHIPPED_DICOM_MODULE)}) {
      if (path.empty() || !std::filesystem::exists(path)) {
        tried += (tried.empty() ? "" : ", ") + path.string();
        continue;
      }
      void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (module == nullptr) {
        why = std::string("the DICOM writer could not be loaded: ") + ::dlerror();
        return;
      }
      encode = reinterpret_cast<DicomEncodeFunction>(::dlsym(module, kDicomEncodeSymbol));
      if (encode == nullptr)
        why = path.string() + " is not the DICOM writer (no " + kDicomEncodeSymbol + ")";
      return;
    }
    why = "the DICOM writer " + std::string(kDicomModuleName) + " is not installed (looked for " +
          tried + ")";
  });
  if (encode == nullptr) error = why;
  return encode;
}

namespace {}  // namespace

std::string dicomDecimal(double value) {
  if (!std::isfinite(value)) return {};
  // A DS holds 16 characters: the most digits that fit, an exponent only where it must.
  char text[32];
  for (int digits = 16; digits >= 1; --digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::char_traits<char>::length(text) <= 16) return text;
  }
  return text;
}

std::pair<long, long> dicomAspectRatio(double ratio) {
  for (long width = 1; width <= 1000; ++width) {
    const double height = ratio * static_cast<double>(width);
    if (height == std::round(height)) return {std::lround(height), width};
  }
  return {std::lround(ratio * 1000.0), 1000};
}

std::uint16_t dicomPixelValue(double grey) {
  return static_cast<std::uint16_t>(std::lround((1.0 - std::clamp(grey, 0.0, 1.0)) * 65535.0));
}

std::optional<std::string> dicomRadiographBytes(const DicomRadiograph& image, std::string& error) {
  error = checkImage(image);
  if (!error.empty()) return std::nullopt;
  const DicomEncodeFunction encode = dicomEncoder(error);
  if (encode == nullptr) return std::nullopt;
  Attributes a;
  std::string date, time;
  localDateTime(date, time);
  a.text(tag::SOPClassUID, kDigitalXRayForPresentation);
  a.newUid(tag::SOPInstanceUID);
  a.text(tag::InstanceCreationDate, date);
  a.text(tag::InstanceCreationTime, time);
  patientAndStudy(a, date, time);
  equipment(a, image);
  imageAndPixels(a, image, date, time);
  detector(a, image);
  acquisitionDose(a, image.exposure);
  filtration(a, image.exposure);
  grid(a, image.exposure);
  DicomEncoding encoding;
  encoding.attributes = std::move(a.list());
  encoding.pixels.resize(image.grey.size());
  std::transform(image.grey.begin(), image.grey.end(), encoding.pixels.begin(), dicomPixelValue);
  std::string bytes;
  if (!encode(encoding, bytes, error)) return std::nullopt;
  return bytes;
}

}  // namespace qolva
