/*
 * Folds a later set of grid effects into this one, so that several grid operations can give the
 * window one combined result.
 */
#include "shell/grid/grid_effects.h"

#include <iterator>

void GridEffects::Merge(GridEffects other) {
  posts.insert(posts.end(), std::make_move_iterator(other.posts.begin()), std::make_move_iterator(other.posts.end()));
  if (other.report) report = std::move(other.report);
  flashReleased = flashReleased || other.flashReleased;
  // A later release cancels an earlier take, and a later take wins: taken-then-released gives
  // false, released-then-taken gives true.
  flashTaken = (flashTaken && !other.flashReleased) || other.flashTaken;
  updateHeldChanged = updateHeldChanged || other.updateHeldChanged;
  applyWanted = applyWanted || other.applyWanted;
  rowsChanged = rowsChanged || other.rowsChanged;
  dirtyRows.insert(other.dirtyRows.begin(), other.dirtyRows.end());
  withoutRow.insert(withoutRow.end(), other.withoutRow.begin(), other.withoutRow.end());
}
