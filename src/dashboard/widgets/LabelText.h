#pragma once

class QLabel;
class QString;

namespace pim::LabelText {

// Sets a label's text only when it differs, so unchanged refreshes lay nothing
// out anew. A null label is left alone.
void set(QLabel* label, const QString& text);

}  // namespace pim::LabelText
