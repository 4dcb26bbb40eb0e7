// The searches of the library: the engine's run driven with the options'
// command-line words, the sets lent to the parameter set in place of the
// file arguments, and each query record's result list turned into
// alignment records (with the PAF line the program writes for each) and
// its run report into a statistics record, in place of the reports.
#ifndef QARN_LIBRARY_ALIGNER_H
#define QARN_LIBRARY_ALIGNER_H

#include "library/sequence_set.h"
#include "qarn/qarn.h"

// Query record `record` (0-based, or qarn::kEveryRecord) of query against
// subject; a null subject is the self comparison of query.
qarn::Result Search(const qarn::Options &options, const qarn::SequenceSet::Data &query, int record,
                    const qarn::SequenceSet::Data *subject);

#endif
