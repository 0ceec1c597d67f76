#pragma once

class QLayout;

namespace discoverui {

// Hides every widget of the layout at once and deletes it later, nested layouts included, so a
// click handler whose own widget goes away returns safely.
void clearLayout(QLayout *layout);

} // namespace discoverui
