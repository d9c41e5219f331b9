// What a host of the component includes: TVuzazuz, the exchange file it reads and writes, and what
// the host sets it up with (the report explorer, the database connection and its query, the
// explorer's tables). Installed as <vuzazuz/Vuzazuz.h>; the headers it brings live beside it.
#pragma once

#include "component/Vuzazuz.h"
#include "datafile/DataFile.h"
#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/rbuilder/ExplorerSchema.h"
#include "platform/rbuilder/ReportExplorer.h"
#include "platform/rtl/Errors.h"
