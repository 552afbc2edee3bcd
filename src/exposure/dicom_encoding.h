#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the DICOM writer hands to the module that encodes it with DCMTK: a list of attributes by
// tag and value, and the pixels. DCMTK's data library pulls in XML and ICU, some 35 MB of address
// space, so it lives in a module of its own (qolva-dicom.so) that a program loads only when it
// writes a file: a batch run without --dicom maps none of it, and keeps fitting in a tight
// address-space limit.
namespace qolva {

struct DicomTag {
  std::uint16_t group = 0, element = 0;
};

enum class DicomValue {
  Text,           // the value as DICOM text (multiple values separated by '\')
  Empty,          // a type 2 attribute present without a value
  EmptySequence,  // a sequence of no items
  UnsignedShort,  // a US value
  NewUid,         // a UID the encoder generates, new in every file
};

struct DicomAttribute {
  DicomTag tag;
  DicomValue kind = DicomValue::Text;
  std::string text;
  std::uint16_t number = 0;
};

struct DicomEncoding {
  std::vector<DicomAttribute> attributes;  // the data set's, the SOP class UID among them
  std::vector<std::uint16_t> pixels;       // Pixel Data, OW, row by row
};

// The module's one entry point, by this name: the whole file (preamble, meta header, explicit
// VR little endian), or false with `error` saying why.
inline constexpr const char* kDicomEncodeSymbol = "qolvaEncodeDicom";
using DicomEncodeFunction = bool (*)(const DicomEncoding& encoding, std::string& bytes,
                                     std::string& error);

}  // namespace qolva
