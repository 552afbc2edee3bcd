#include "analysis/analysis_pane.h"

namespace qolva {

QString AnalysisPane::savePicture(const QString& /*path*/) {
  return tr("この画面には保存する図がありません。");
}

QString AnalysisPane::exportData(const QString& /*path*/) const {
  return tr("この画面には書き出すデータがありません。");
}

}  // namespace qolva
