// Byte-code entries for the package writer from assembler listings: the listing is
// assembled, and every variable and function reference in it becomes a reference
// of the entry, so the writer threads the VARI and FUNC chains through them and
// the loader has to patch them back.
#pragma once

#include "support/PackageWriter.h"

#include <string>

// Fails the running test when the listing does not assemble.
PackageCode PackageCode_Assemble(const std::string& name, const std::string& listing);
