#pragma once

#include <QString>

namespace kavu {

// Qt's own texts (file dialogs, standard buttons, text menus) come from Qt's
// tables (qtbase_es.qm…), installed with Kavu's for a Spanish interface.
// They are read from Qt's translations folder unless another is set here
// (tests point it at tables of their own); empty goes back to Qt's.
void setQtTranslationsFolder(const QString& folder);

} // namespace kavu
