#pragma once
// ReadBeside: how work that splits its reads asks for another connection.
// Called with a piece of work, it runs that work in a read of its own on a
// connection beside the caller's and returns true, or returns false at once
// without running it (AppDatabase::readsBeside() hands one out). The other
// read's snapshot may be newer than the caller's.
#include <functional>

namespace frondel {

class Connection;

using ReadBeside = std::function<bool(const std::function<void(Connection &)> &)>;

} // namespace frondel
