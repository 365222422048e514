#pragma once
// A stack of looks applied to a picture: each look's colour table at its strength, in the
// stack's order, every one on the result of the one before. Any thread may call it; the
// cubes of the strengths last used are kept, so a picture graded frame after frame with the
// same looks costs only the lookups.
#include "model/timeline/FilterStack.h"

#include <QImage>

#include <vector>

namespace tavlen::FilterGrade {

// Grades `image` in place, rows split over `threads` threads (0: the cores).
void apply(QImage& image, const FilterStack& stack, int threads = 0);
// A graded copy; the picture itself when the stack is empty.
QImage graded(const QImage& image, const FilterStack& stack, int threads = 0);
// The same graded copy, made in one of `spares` of the same layout that nobody else holds (it
// leaves the list) instead of in fresh memory; a new picture when none fits.
QImage graded(const QImage& image, const FilterStack& stack, std::vector<QImage>& spares);

}  // namespace tavlen::FilterGrade
