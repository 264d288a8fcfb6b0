// The exports whose body is the standard shape: one line each, generated from their rows of the
// export table (export_bodies.inc), over the operations they run.
#include <cstdint>

#include "exports/export_shape.h"
#include "frame/printer_identity.h"
#include "operations/cheque/cheque_layouts.h"
#include "operations/cheque/cheque_operations.h"
#include "operations/compat/barcodes.h"
#include "operations/compat/compatibility_entries.h"
#include "operations/compat/mfd_extras.h"
#include "operations/compat/refusal_entries.h"
#include "operations/compat/tables_and_logos.h"
#include "operations/documents/day_control.h"
#include "operations/documents/mfd_receipt_operations.h"
#include "operations/documents/mfd_reports.h"
#include "operations/documents/nonfiscal_documents.h"
#include "operations/documents/printer_programming.h"
#include "operations/fiscalfiles/memory_downloads.h"
#include "operations/fiscalfiles/sibling_fiscal_files.h"
#include "operations/files/fiscal_summary_files.h"
#include "operations/queries/counter_queries.h"
#include "operations/queries/information_queries.h"
#include "operations/queries/last_receipt_totals.h"
#include "operations/queries/last_reduction_data.h"
#include "operations/queries/mfd_queries.h"
#include "operations/queries/model_codes.h"
#include "operations/queries/past_reduction_data.h"
#include "operations/queries/period_queries.h"
#include "operations/queries/status_queries.h"
#include "operations/sale/fiscal_reports.h"
#include "operations/sale/sale_document_core.h"
#include "operations/sale/sale_receipt_operations.h"
#include "operations/settings/connection_settings.h"
#include "operations/station/authentication_drawer.h"
#include "operations/tef/tef_printing.h"
#include "operations/settings/registry_api.h"
#include "veltecf_call.h"

// clang-format off
// The bodies come after every declaration they use.
#include "export_bodies.inc"
// clang-format on
