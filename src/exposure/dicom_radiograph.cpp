// The console's radiograph written with DCMTK as a Digital X-Ray Image for Presentation.
#include "exposure/dicom_radiograph.h"

#include <dcmtk/config/osconfig.h>
// osconfig.h first: it configures every DCMTK header after it.
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdict.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcostrmb.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/oflog/oflog.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>

namespace qolva {
namespace {

constexpr double kMmPerCm = 10.0;
// µGy·cm² per dGy·cm²: 1 dGy = 10⁵ µGy.
constexpr double kUGyPerDGy = 1e5;
constexpr double kUGyPerMGy = 1e3;
constexpr double kMicroAsPerMAs = 1e3;
// The phantom, as the only patient the file names.
constexpr const char* kPhantomName = "Qolva^Water phantom";
constexpr const char* kPhantomId = "QOLVA-PHANTOM";

// Sets the attributes of one data set, keeping the first failure with the attribute it was for.
class Attributes {
 public:
  explicit Attributes(DcmDataset& set) : set_(set) {}

  void text(const DcmTagKey& tag, const std::string& value) {
    if (!error_.empty()) return;
    const OFCondition status = set_.putAndInsertString(tag, value.c_str());
    if (status.bad()) fail(tag, status);
  }
  // A type 2 attribute without a value: present, empty.
  void empty(const DcmTagKey& tag) {
    if (!error_.empty()) return;
    const OFCondition status = set_.insertEmptyElement(tag);
    if (status.bad()) fail(tag, status);
  }
  void decimal(const DcmTagKey& tag, double value) {
    const std::string text = dicomDecimal(value);
    // No DS holds a number that is not finite; the attribute is left out rather than made up.
    if (!text.empty()) this->text(tag, text);
  }
  void integer(const DcmTagKey& tag, long value) { text(tag, std::to_string(value)); }
  void unsignedShort(const DcmTagKey& tag, Uint16 value) {
    if (!error_.empty()) return;
    const OFCondition status = set_.putAndInsertUint16(tag, value);
    if (status.bad()) fail(tag, status);
  }
  void emptySequence(const DcmTagKey& tag) {
    if (!error_.empty()) return;
    DcmItem* item = nullptr;
    // Found or made, then emptied: a sequence of no items.
    OFCondition status = set_.findOrCreateSequenceItem(tag, item, 0);
    if (status.good()) status = set_.findAndDeleteSequenceItem(tag, 0);
    if (status.bad()) fail(tag, status);
  }
  void pixels(const std::vector<Uint16>& values) {
    if (!error_.empty()) return;
    const OFCondition status = set_.putAndInsertUint16Array(
        DCM_PixelData, values.data(), static_cast<unsigned long>(values.size()));
    if (status.bad()) fail(DCM_PixelData, status);
  }
  const std::string& error() const { return error_; }

 private:
  void fail(const DcmTagKey& tag, const OFCondition& status) {
    DcmTag named(tag);
    error_ = std::string("the attribute ") + named.getTagName() + " " + tag.toString().c_str() +
             " could not be set (" + status.text() + ")";
  }
  DcmDataset& set_;
  std::string error_;
};

std::string newUid() {
  char uid[100];
  dcmGenerateUniqueIdentifier(uid);
  return uid;
}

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
  char text[160];
  std::snprintf(text, sizeof text, "%s layer of %s mg/cm2 behind %s mm of carbon-fibre composite",
                detectorMaterial(d.kind), dicomDecimal(d.layerMgPerCm2).c_str(),
                dicomDecimal(d.coverMm).c_str());
  return text;
}

void patientAndStudy(Attributes& a, const std::string& date, const std::string& time) {
  // Patient: the phantom alone, by a fixed name and identifier (which an archive files images
  // under); nothing of a person.
  a.text(DCM_PatientName, kPhantomName);
  a.text(DCM_PatientID, kPhantomId);
  a.empty(DCM_PatientBirthDate);
  a.empty(DCM_PatientSex);
  // General Study.
  a.text(DCM_StudyInstanceUID, newUid());
  a.text(DCM_StudyDate, date);
  a.text(DCM_StudyTime, time);
  a.empty(DCM_ReferringPhysicianName);
  a.text(DCM_StudyID, "1");
  a.empty(DCM_AccessionNumber);
  a.text(DCM_StudyDescription, "Simulated radiograph of the water phantom");
  // General Series and DX Series.
  a.text(DCM_Modality, "DX");
  a.text(DCM_SeriesInstanceUID, newUid());
  a.integer(DCM_SeriesNumber, 1);
  a.text(DCM_PresentationIntentType, "FOR PRESENTATION");
}

void equipment(Attributes& a, const DicomRadiograph& image) {
  a.text(DCM_Manufacturer, "Qolva");
  a.text(DCM_ManufacturerModelName, image.program);
  a.text(DCM_SoftwareVersions, QOLVA_VERSION);
}

void imageAndPixels(Attributes& a, const DicomRadiograph& image, const std::string& date,
                    const std::string& time) {
  // General Image and DX Image: computed from a simulation, not acquired from a patient.
  a.integer(DCM_InstanceNumber, 1);
  // The phantom taken as a patient lying under the beam, the image hung as a radiograph taken
  // from the front is read: x (along a row) to the patient's left, y (down the rows) to the feet.
  a.text(DCM_PatientOrientation, "L\\F");
  a.text(DCM_ContentDate, date);
  a.text(DCM_ContentTime, time);
  a.text(DCM_ImageType, "DERIVED\\PRIMARY");
  a.text(DCM_DerivationDescription,
         "Monte Carlo simulation of the phantom's radiograph, with the quantum noise of the "
         "exposure, as a digital console processes it");
  a.text(DCM_BurnedInAnnotation, "NO");
  a.text(DCM_LossyImageCompression, "00");
  a.text(DCM_ContentQualification, "RESEARCH");
  // Image Pixel: 16-bit grey, 0 white, the values rising with the exposure.
  a.unsignedShort(DCM_SamplesPerPixel, 1);
  a.text(DCM_PhotometricInterpretation, "MONOCHROME1");
  a.unsignedShort(DCM_Rows, static_cast<Uint16>(image.rows));
  a.unsignedShort(DCM_Columns, static_cast<Uint16>(image.columns));
  a.unsignedShort(DCM_BitsAllocated, 16);
  a.unsignedShort(DCM_BitsStored, 16);
  a.unsignedShort(DCM_HighBit, 15);
  a.unsignedShort(DCM_PixelRepresentation, 0);
  // The console's log transfer: a higher value is more signal.
  a.text(DCM_PixelIntensityRelationship, "LOG");
  a.text(DCM_PixelIntensityRelationshipSign, "1");
  a.text(DCM_RescaleIntercept, "0");
  a.text(DCM_RescaleSlope, "1");
  a.text(DCM_RescaleType, "US");
  a.text(DCM_PresentationLUTShape, "INVERSE");
  // The values are the greys after the console's window and level: the whole range shown.
  a.text(DCM_WindowCenter, "32768");
  a.text(DCM_WindowWidth, "65536");
  a.text(DCM_AcquisitionDeviceProcessingDescription,
         "log transfer, exposure recognition, window and level");
  std::vector<Uint16> values(image.grey.size());
  std::transform(image.grey.begin(), image.grey.end(), values.begin(), dicomPixelValue);
  a.pixels(values);
  // DX Anatomy Imaged: a phantom of no laterality; Acquisition Context: none recorded.
  a.text(DCM_ImageLaterality, "U");
  a.emptySequence(DCM_AnatomicRegionSequence);
  a.emptySequence(DCM_AcquisitionContextSequence);
}

void detector(Attributes& a, const DicomRadiograph& image) {
  const DicomExposure& e = image.exposure;
  const std::string type = detectorType(e.detector.kind);
  if (type.empty()) {
    a.empty(DCM_DetectorType);
  } else {
    a.text(DCM_DetectorType, type);
  }
  a.text(DCM_DetectorConfiguration, "AREA");
  a.text(DCM_DetectorDescription, detectorDescription(e.detector));
  const std::string pitch = dicomDecimal(image.pitchMm);
  a.text(DCM_ImagerPixelSpacing, pitch + "\\" + pitch);
  a.text(DCM_DetectorElementSpacing, pitch + "\\" + pitch);
  a.decimal(DCM_ExposureIndex, e.exposureIndex);
  a.decimal(DCM_TargetExposureIndex, e.targetExposureIndex);
  a.decimal(DCM_DeviationIndex, e.deviationIndex);
}

void acquisitionDose(Attributes& a, const DicomExposure& e) {
  a.decimal(DCM_KVP, e.kv);
  // Exposure is an integer string of mAs: rounded, as it cannot hold 2.5; the µAs keep it.
  a.integer(DCM_Exposure, std::lround(e.mAs));
  a.integer(DCM_ExposureInuAs, std::lround(e.mAs * kMicroAsPerMAs));
  a.decimal(DCM_DistanceSourceToDetector, (e.fsdCm + e.phantomDepthCm + e.gapCm) * kMmPerCm);
  a.decimal(DCM_DistanceSourceToPatient, e.fsdCm * kMmPerCm);
  a.decimal(DCM_BodyPartThickness, e.phantomDepthCm * kMmPerCm);
  a.decimal(DCM_EntranceDoseInmGy, e.esakUGy / kUGyPerMGy);
  a.decimal(DCM_ImageAndFluoroscopyAreaDoseProduct, e.kapUGyCm2 / kUGyPerDGy);
  a.decimal(DCM_HalfValueLayer, e.hvl1MmAl);
}

void filtration(Attributes& a, const DicomExposure& e) {
  std::string materials, thicknesses;
  int filters = 0;
  for (const auto& [name, mm] :
       {std::pair{"ALUMINUM", e.addedAluminiumMm}, std::pair{"COPPER", e.addedCopperMm}}) {
    if (!(mm > 0.0)) continue;
    const char* separator = filters++ == 0 ? "" : "\\";
    materials += separator + std::string(name);
    thicknesses += separator + dicomDecimal(mm);
  }
  a.text(DCM_FilterType, filters == 0 ? "NONE" : filters == 1 ? "FLAT" : "MULTIPLE");
  if (filters == 0) return;
  a.text(DCM_FilterMaterial, materials);
  // A flat filter is as thick everywhere.
  a.text(DCM_FilterThicknessMinimum, thicknesses);
  a.text(DCM_FilterThicknessMaximum, thicknesses);
}

void grid(Attributes& a, const DicomExposure& e) {
  if (!e.grid) {
    a.text(DCM_Grid, "NONE");
    return;
  }
  const GridDesign& g = *e.grid;
  // The program's grid moves during the exposure (its transmission is averaged over the strips'
  // phase), as a Bucky grid does.
  a.text(DCM_Grid, g.parallel ? "RECIPROCATING\\PARALLEL" : "RECIPROCATING\\FOCUSED");
  a.text(DCM_GridAbsorbingMaterial, "LEAD");
  a.text(DCM_GridSpacingMaterial,
         g.interspace == GridInterspace::Fibre ? "FIBER (cellulose)" : "ALUMINUM");
  a.decimal(DCM_GridThickness, g.heightCm() * kMmPerCm);
  a.decimal(DCM_GridPitch, g.periodCm() * kMmPerCm);
  const auto [height, width] = dicomAspectRatio(g.ratio);
  a.text(DCM_GridAspectRatio, std::to_string(height) + "\\" + std::to_string(width));
  if (!g.parallel) a.decimal(DCM_GridFocalDistance, g.focusCm * kMmPerCm);
}

std::string checkImage(const DicomRadiograph& image) {
  constexpr int kMostElements = std::numeric_limits<Uint16>::max();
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

}  // namespace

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
  // DCMTK says what it finds wrong through its own log; the caller is told in the error instead.
  OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
  if (!dcmDataDict.isDictionaryLoaded()) {
    error =
        "DCMTK's data dictionary could not be loaded (its dicom.dic, from the package "
        "libdcmtk17, or the files DCMDICTPATH names)";
    return std::nullopt;
  }
  DcmFileFormat file;
  DcmDataset& set = *file.getDataset();
  Attributes a(set);
  std::string date, time;
  localDateTime(date, time);
  a.text(DCM_SOPClassUID, UID_DigitalXRayImageStorageForPresentation);
  a.text(DCM_SOPInstanceUID, newUid());
  a.text(DCM_InstanceCreationDate, date);
  a.text(DCM_InstanceCreationTime, time);
  patientAndStudy(a, date, time);
  equipment(a, image);
  imageAndPixels(a, image, date, time);
  detector(a, image);
  acquisitionDose(a, image.exposure);
  filtration(a, image.exposure);
  grid(a, image.exposure);
  if (!a.error().empty()) {
    error = a.error();
    return std::nullopt;
  }

  const E_TransferSyntax syntax = EXS_LittleEndianExplicit;
  // The meta header made now, so that the length below counts it.
  OFCondition status = file.validateMetaInfo(syntax);
  const Uint32 length = file.calcElementLength(syntax, EET_ExplicitLength);
  // The preamble's 128 bytes and "DICM", and room to spare.
  std::string bytes(static_cast<std::size_t>(length) + 4096, '\0');
  DcmOutputBufferStream out(bytes.data(), static_cast<offile_off_t>(bytes.size()));
  if (status.good()) {
    file.transferInit();
    status = file.write(out, syntax, EET_ExplicitLength, nullptr);
    file.transferEnd();
  }
  if (status.bad()) {
    error = std::string("the DICOM data set could not be encoded (") + status.text() + ")";
    return std::nullopt;
  }
  void* written = nullptr;
  offile_off_t size = 0;
  out.flushBuffer(written, size);
  bytes.resize(static_cast<std::size_t>(size));
  return bytes;
}

}  // namespace qolva
