// qolva-dicom.so: the attributes and pixels of a DICOM image encoded with DCMTK as a DICOM
// file (preamble, meta header, data set). Loaded by the core when it writes one (see
// dicom_encoding.h).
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

#include "exposure/dicom_encoding.h"

namespace {

using qolva::DicomAttribute;
using qolva::DicomValue;

OFCondition put(DcmDataset& set, const DicomAttribute& a) {
  const DcmTagKey tag(a.tag.group, a.tag.element);
  switch (a.kind) {
    case DicomValue::Text:
      return set.putAndInsertString(tag, a.text.c_str());
    case DicomValue::Empty:
      return set.insertEmptyElement(tag);
    case DicomValue::EmptySequence: {
      DcmItem* item = nullptr;
      // Found or made, then emptied: a sequence of no items.
      OFCondition status = set.findOrCreateSequenceItem(tag, item, 0);
      if (status.good()) status = set.findAndDeleteSequenceItem(tag, 0);
      return status;
    }
    case DicomValue::UnsignedShort:
      return set.putAndInsertUint16(tag, a.number);
    case DicomValue::NewUid: {
      char uid[100];
      dcmGenerateUniqueIdentifier(uid);
      return set.putAndInsertString(tag, uid);
    }
  }
  return EC_IllegalCall;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool qolvaEncodeDicom(
    const qolva::DicomEncoding& encoding, std::string& bytes, std::string& error) {
  // DCMTK says what it finds wrong through its own log; the caller is told in the error instead.
  OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
  if (!dcmDataDict.isDictionaryLoaded()) {
    error =
        "DCMTK's data dictionary could not be loaded (its dicom.dic, from the package "
        "libdcmtk17, or the files DCMDICTPATH names)";
    return false;
  }
  DcmFileFormat file;
  DcmDataset& set = *file.getDataset();
  for (const DicomAttribute& a : encoding.attributes) {
    const OFCondition status = put(set, a);
    if (status.bad()) {
      const DcmTagKey key(a.tag.group, a.tag.element);
      DcmTag named(key);
      error = std::string("the attribute ") + named.getTagName() + " " + key.toString().c_str() +
              " could not be set (" + status.text() + ")";
      return false;
    }
  }
  OFCondition status = set.putAndInsertUint16Array(
      DCM_PixelData, encoding.pixels.data(), static_cast<unsigned long>(encoding.pixels.size()));

  const E_TransferSyntax syntax = EXS_LittleEndianExplicit;
  // The meta header made now, so that the length below counts it.
  if (status.good()) status = file.validateMetaInfo(syntax);
  const Uint32 length = file.calcElementLength(syntax, EET_ExplicitLength);
  // The preamble's 128 bytes and "DICM", and room to spare.
  bytes.assign(static_cast<std::size_t>(length) + 4096, '\0');
  DcmOutputBufferStream out(bytes.data(), static_cast<offile_off_t>(bytes.size()));
  if (status.good()) {
    file.transferInit();
    status = file.write(out, syntax, EET_ExplicitLength, nullptr);
    file.transferEnd();
  }
  if (status.bad()) {
    error = std::string("the DICOM data set could not be encoded (") + status.text() + ")";
    return false;
  }
  void* written = nullptr;
  offile_off_t size = 0;
  out.flushBuffer(written, size);
  bytes.resize(static_cast<std::size_t>(size));
  return true;
}
