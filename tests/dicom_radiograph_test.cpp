// The console's radiograph as a DICOM file: its pixels and its attributes read back with DCMTK,
// its numbers in the forms DICOM's value types allow, and what it refuses to write.
#include "exposure/dicom_radiograph.h"

#include <dcmtk/config/osconfig.h>
// osconfig.h first: it configures every DCMTK header after it.
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcistrmb.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace qolva {
namespace {

constexpr int kColumns = 7;
constexpr int kRows = 5;

// An image whose every element has a grey of its own, rising along each row and down the rows,
// so that a swapped pair, a transposed image or a lost last element shows.
DicomRadiograph synthetic() {
  DicomRadiograph image;
  image.columns = kColumns;
  image.rows = kRows;
  image.pitchMm = 0.15;
  for (int i = 0; i < kColumns * kRows; ++i)
    image.grey.push_back(static_cast<double>(i) / (kColumns * kRows - 1));
  DicomExposure& e = image.exposure;
  e.kv = 81.5;
  e.mAs = 12.5;
  e.exposureIndex = 237.25;
  e.targetExposureIndex = 250.0;
  e.deviationIndex = -0.2271;
  e.esakUGy = 1234.5;
  e.kapUGyCm2 = 654321.0;
  e.hvl1MmAl = 3.21;
  e.fsdCm = 80.0;
  e.phantomDepthCm = 20.0;
  e.gapCm = 2.5;
  e.addedAluminiumMm = 1.5;
  e.addedCopperMm = 0.1;
  GridDesign grid;
  grid.ratio = 12.5;
  grid.linesPerCm = 40.0;
  grid.stripUm = 36.0;
  grid.focusCm = 102.5;
  e.grid = grid;
  e.detector = detectorOfKind(DetectorKind::CsI);
  return image;
}

// The file's bytes read back as DCMTK reads a file.
struct ReadBack {
  DcmFileFormat file;
  bool ok = false;

  explicit ReadBack(const std::string& bytes) {
    DcmInputBufferStream in;
    in.setBuffer(bytes.data(), static_cast<offile_off_t>(bytes.size()));
    in.setEos();
    file.transferInit();
    ok = file.read(in).good();
    file.transferEnd();
  }
  std::string text(const DcmTagKey& tag) {
    OFString value;
    return file.getDataset()->findAndGetOFStringArray(tag, value).good() ? value.c_str()
                                                                         : "<absent>";
  }
  std::string meta(const DcmTagKey& tag) {
    OFString value;
    return file.getMetaInfo()->findAndGetOFString(tag, value).good() ? value.c_str() : "<absent>";
  }
};

std::string bytesOf(const DicomRadiograph& image) {
  std::string error;
  const std::optional<std::string> bytes = dicomRadiographBytes(image, error);
  EXPECT_TRUE(bytes) << error;
  return bytes.value_or(std::string());
}

TEST(DicomRadiograph, PixelsReadBackElementByElementAsMonochrome1) {
  const DicomRadiograph image = synthetic();
  ReadBack r(bytesOf(image));
  ASSERT_TRUE(r.ok);
  DcmDataset& set = *r.file.getDataset();
  Uint16 rows = 0, columns = 0;
  ASSERT_TRUE(set.findAndGetUint16(DCM_Rows, rows).good());
  ASSERT_TRUE(set.findAndGetUint16(DCM_Columns, columns).good());
  EXPECT_EQ(rows, kRows);
  EXPECT_EQ(columns, kColumns);
  const Uint16* pixels = nullptr;
  unsigned long count = 0;
  ASSERT_TRUE(set.findAndGetUint16Array(DCM_PixelData, pixels, &count).good());
  ASSERT_EQ(count, static_cast<unsigned long>(kColumns * kRows));
  for (int i = 0; i < kColumns * kRows; ++i) {
    // Grey 0 (black, much exposure) is the largest value, white 0.
    EXPECT_EQ(pixels[i], std::lround((1.0 - image.grey[i]) * 65535.0)) << "element " << i;
  }
  EXPECT_EQ(pixels[0], 65535);
  EXPECT_EQ(pixels[kColumns * kRows - 1], 0);
}

TEST(DicomRadiograph, StatesTheExposureInTheUnitsOfItsAttributes) {
  ReadBack r(bytesOf(synthetic()));
  ASSERT_TRUE(r.ok);
  const struct {
    DcmTagKey tag;
    const char* expected;
  } cases[] = {
      {DCM_SOPClassUID, UID_DigitalXRayImageStorageForPresentation},
      {DCM_Modality, "DX"},
      {DCM_PresentationIntentType, "FOR PRESENTATION"},
      {DCM_PhotometricInterpretation, "MONOCHROME1"},
      {DCM_PresentationLUTShape, "INVERSE"},
      {DCM_ImageType, "DERIVED\\PRIMARY"},
      {DCM_ContentQualification, "RESEARCH"},
      {DCM_Manufacturer, "Qolva"},
      {DCM_SoftwareVersions, QOLVA_VERSION},
      {DCM_PatientName, "Qolva^Water phantom"},
      {DCM_PatientID, "QOLVA-PHANTOM"},
      {DCM_PatientBirthDate, ""},
      {DCM_PatientSex, ""},
      {DCM_KVP, "81.5"},
      // 12.5 mAs: the integer of mAs rounds, the µAs keep it.
      {DCM_Exposure, "13"},
      {DCM_ExposureInuAs, "12500"},
      {DCM_ExposureIndex, "237.25"},
      {DCM_TargetExposureIndex, "250"},
      {DCM_DeviationIndex, "-0.2271"},
      // µGy as mGy, µGy·cm² as dGy·cm².
      {DCM_EntranceDoseInmGy, "1.2345"},
      {DCM_ImageAndFluoroscopyAreaDoseProduct, "6.54321"},
      {DCM_HalfValueLayer, "3.21"},
      // Focal spot to the detector: 80 cm to the surface, 20 cm of phantom, 2.5 cm of gap.
      {DCM_DistanceSourceToDetector, "1025"},
      {DCM_DistanceSourceToPatient, "800"},
      {DCM_BodyPartThickness, "200"},
      {DCM_ImagerPixelSpacing, "0.15\\0.15"},
      {DCM_DetectorType, "SCINTILLATOR"},
      {DCM_FilterType, "MULTIPLE"},
      {DCM_FilterMaterial, "ALUMINUM\\COPPER"},
      {DCM_FilterThicknessMinimum, "1.5\\0.1"},
      {DCM_FilterThicknessMaximum, "1.5\\0.1"},
      {DCM_Grid, "RECIPROCATING\\FOCUSED"},
      {DCM_GridAbsorbingMaterial, "LEAD"},
      {DCM_GridSpacingMaterial, "ALUMINUM"},
      {DCM_GridAspectRatio, "25\\2"},
      // 40 lines per cm: 0.25 mm apart; 12.5 × (0.25 − 0.036) mm high.
      {DCM_GridPitch, "0.25"},
      {DCM_GridThickness, "2.675"},
      {DCM_GridFocalDistance, "1025"},
  };
  for (const auto& c : cases) {
    DcmTag tag(c.tag);
    EXPECT_EQ(r.text(c.tag), c.expected) << tag.getTagName();
  }
  EXPECT_EQ(r.meta(DCM_TransferSyntaxUID), UID_LittleEndianExplicitTransferSyntax);
  EXPECT_EQ(r.meta(DCM_MediaStorageSOPClassUID), UID_DigitalXRayImageStorageForPresentation);
}

TEST(DicomRadiograph, SaysNoGridNoFilterAndAnIdealDetectorWithoutMakingThemUp) {
  DicomRadiograph image = synthetic();
  image.exposure.grid.reset();
  image.exposure.addedAluminiumMm = 0.0;
  image.exposure.addedCopperMm = 0.0;
  image.exposure.detector = DetectorDesign{};  // the ideal air-kerma reference
  // A deviation index of an image without signal: no number a DS can hold.
  image.exposure.deviationIndex = -std::numeric_limits<double>::infinity();
  ReadBack r(bytesOf(image));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.text(DCM_Grid), "NONE");
  for (const DcmTagKey& absent :
       {DCM_GridAspectRatio, DCM_GridPitch, DCM_GridFocalDistance, DCM_GridAbsorbingMaterial,
        DCM_FilterMaterial, DCM_FilterThicknessMinimum, DCM_DeviationIndex}) {
    DcmTag tag(absent);
    EXPECT_EQ(r.text(absent), "<absent>") << tag.getTagName();
  }
  EXPECT_EQ(r.text(DCM_FilterType), "NONE");
  EXPECT_EQ(r.text(DCM_DetectorType), "");
  EXPECT_NE(r.text(DCM_DetectorDescription).find("ideal air-kerma"), std::string::npos);

  // One filter is a flat one; a parallel grid has no focal distance.
  image.exposure.addedCopperMm = 0.2;
  GridDesign parallel;
  parallel.parallel = true;
  parallel.interspace = GridInterspace::Fibre;
  image.exposure.grid = parallel;
  image.exposure.detector = detectorOfKind(DetectorKind::ASe);
  ReadBack p(bytesOf(image));
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.text(DCM_FilterType), "FLAT");
  EXPECT_EQ(p.text(DCM_FilterMaterial), "COPPER");
  EXPECT_EQ(p.text(DCM_FilterThicknessMinimum), "0.2");
  EXPECT_EQ(p.text(DCM_Grid), "RECIPROCATING\\PARALLEL");
  EXPECT_EQ(p.text(DCM_GridAspectRatio), "10\\1");
  EXPECT_EQ(p.text(DCM_GridFocalDistance), "<absent>");
  EXPECT_EQ(p.text(DCM_DetectorType), "DIRECT");
  EXPECT_EQ(p.text(DCM_DetectorDescription),
            "a-Se layer of 214 mg/cm2 behind 1 mm of carbon-fibre composite");
  image.exposure.detector.coverMm = 0.0;
  ReadBack bare(bytesOf(image));
  EXPECT_EQ(bare.text(DCM_DetectorDescription), "a-Se layer of 214 mg/cm2 without a front cover");
}

TEST(DicomRadiograph, EachFileIsANewStudySeriesAndInstance) {
  const DicomRadiograph image = synthetic();
  ReadBack a(bytesOf(image));
  ReadBack b(bytesOf(image));
  ASSERT_TRUE(a.ok && b.ok);
  for (const DcmTagKey& uid : {DCM_SOPInstanceUID, DCM_StudyInstanceUID, DCM_SeriesInstanceUID}) {
    DcmTag tag(uid);
    EXPECT_NE(a.text(uid), b.text(uid)) << tag.getTagName();
    EXPECT_FALSE(a.text(uid).empty()) << tag.getTagName();
  }
  // Three different UIDs within one file, and the meta header's the instance's.
  EXPECT_NE(a.text(DCM_SOPInstanceUID), a.text(DCM_StudyInstanceUID));
  EXPECT_NE(a.text(DCM_StudyInstanceUID), a.text(DCM_SeriesInstanceUID));
  EXPECT_EQ(a.meta(DCM_MediaStorageSOPInstanceUID), a.text(DCM_SOPInstanceUID));
}

TEST(DicomRadiograph, RefusesAnImageItCannotWriteAndSaysWhy) {
  const struct {
    const char* what;
    void (*spoil)(DicomRadiograph&);
    const char* message;
  } cases[] = {
      {"one grey short", [](DicomRadiograph& i) { i.grey.pop_back(); },
       "holds 34 greys for its 7 x 5 elements"},
      {"no columns", [](DicomRadiograph& i) { i.columns = 0; }, "is 0 x 5 elements"},
      {"too many rows", [](DicomRadiograph& i) { i.rows = 70000; }, "is 7 x 70000 elements"},
      {"a grey not a number", [](DicomRadiograph& i) { i.grey[2 * kColumns + 6] = std::nan(""); },
       "element (6, 2) is not a number"},
      {"no pitch", [](DicomRadiograph& i) { i.pitchMm = 0.0; }, "pitch"},
  };
  for (const auto& c : cases) {
    DicomRadiograph image = synthetic();
    c.spoil(image);
    std::string error;
    EXPECT_FALSE(dicomRadiographBytes(image, error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }
}

TEST(DicomRadiograph, DecimalStringsHoldSixteenCharactersAndAsManyDigitsAsFit) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.15, "0.15"},
      {250.0, "250"},
      {-0.227101, "-0.227101"},
      // 17 significant digits would need 18 characters: the most that fit are kept.
      {1.0 / 3.0, "0.33333333333333"},
      {-1.0 / 3.0, "-0.3333333333333"},
      {123456789012345678.0, "1.2345678901e+17"},
      {-1.234567890123e-7, "-1.23456789e-07"},
      {0.0, "0"},
  };
  for (const auto& c : cases) {
    const std::string text = dicomDecimal(c.value);
    EXPECT_EQ(text, c.text) << c.value;
    EXPECT_LE(text.size(), 16u) << c.value;
    EXPECT_NEAR(std::strtod(text.c_str(), nullptr), c.value, std::abs(c.value) * 1e-9);
  }
  for (const double notFinite : {std::nan(""), std::numeric_limits<double>::infinity()})
    EXPECT_EQ(dicomDecimal(notFinite), "");
}

TEST(DicomRadiograph, GridRatiosBecomeTwoIntegers) {
  const struct {
    double ratio;
    long height, width;
  } cases[] = {{10.0, 10, 1},
               {12.5, 25, 2},
               {8.25, 33, 4},
               {6.0 + 1.0 / 3.0, 19, 3},
               {4.0001234, 4000, 1000}};
  for (const auto& c : cases) {
    const auto [height, width] = dicomAspectRatio(c.ratio);
    EXPECT_EQ(height, c.height) << c.ratio;
    EXPECT_EQ(width, c.width) << c.ratio;
  }
}

}  // namespace
}  // namespace qolva
