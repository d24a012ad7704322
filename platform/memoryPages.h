#pragma once
// Handing memory pages back to the system while keeping the address range,
// for buffers whose used part wanders through a large reservation; and how
// much of the process is resident.
#include <cstddef>

namespace platform {

// Returns the whole pages inside [begin, begin + length) to the system; the
// bytes there read as zero afterwards and cost memory again only when
// written. Partial pages at either end are kept. The range must belong to
// the caller and no other thread may touch it meanwhile.
void releasePages(void* begin, size_t length);

// Makes the pages under [begin, begin + length) present for writing in one
// call: written one after another, each would first fault on its own, which
// a virtual machine makes dear. Nothing changes in the bytes; does nothing
// where the system cannot. The range must be the caller's memory.
void populatePages(void* begin, size_t length);

// The size of a memory page, in bytes.
size_t pageSize();

// The memory of this process that is resident, in bytes; -1 when unknown.
long residentBytes();

} // namespace platform
