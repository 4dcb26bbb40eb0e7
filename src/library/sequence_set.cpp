/*
 * Builds coded record sets through the FASTA reader and hands out their contents. A path goes
 * straight to CreateData; records given as strings are first turned into FASTA text, put behind a
 * descriptor and read with CreateDataFromInput, so either way fills the same fields of Data. Both
 * readers run inside RunInSession and so hold the process's search lock. The accessors take no
 * lock: they check the record index and read the shared tables.
 */
#include "library/sequence_set.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include "driver/fatal.h"
#include "driver/global_var.h"
#include "input/fasta.h"
#include "library/session.h"

using qarn::SequenceSet;

SequenceSet::Data::~Data() { FreeCodedSet(codes, nb_records, names, sizes, starts); }

namespace {

// What a set built from strings is called in the reader's messages.
const char *const kStringsName = "sequence set";

// A descriptor reading text from its start, for the FASTA reader.
int TextDescriptor(const std::string &text) {
  int fd = memfd_create("qarn-records", 0);
  if (fd < 0) {
    FILE *file = tmpfile();
    if (!file) throw qarn::Error(std::string("no scratch file for the records: ") + strerror(errno), 255);
    // fclose closes the stream's own descriptor; the duplicate keeps the scratch file open for the
    // reader.
    fd = dup(fileno(file));
    fclose(file);
  }
  size_t written = 0;
  // One write may take only part of the text, so the loop goes on from the count written so far,
  // and starts again when a signal interrupts it.
  while (written < text.size()) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Kept before close, which may change errno.
      const int error = errno;
      close(fd);
      throw qarn::Error(std::string("the records could not be written for the reader: ") + strerror(error), 255);
    }
    written += size_t(n);
  }
  // Writing left the offset at the end of the text, where the reader would find nothing.
  lseek(fd, 0, SEEK_SET);
  return fd;
}

// The set read from the descriptor open_input gives, named name in messages.
std::shared_ptr<SequenceSet::Data> ReadCoded(const std::function<int()> &open_input, const std::string &name,
                                             const std::string &source) {
  auto data = std::make_shared<SequenceSet::Data>();
  data->source = source;
  RunInSession([&] {
    // open_input runs inside the session, so an error it throws passes through RunInSession, which
    // restores the engine's state and throws it on unchanged.
    CreateDataFromInput(open_input(), name.c_str(), &data->codes, &data->length, &data->nb_records, &data->names,
                        &data->sizes, &data->starts);
    return 0;
  });
  return data;
}

}  // namespace

std::string FastaText(const std::vector<qarn::Record> &records) {
  std::string text;
  for (const qarn::Record &r : records) {
    // The reader would take a '>' for the start of a header and drop the
    // letters after it.
    if (r.sequence.find('>') != std::string::npos)
      throw qarn::Error("the sequence of record " + std::to_string(&r - records.data()) + " holds a '>'", 255);
    text += '>';
    // Without a line end find_first_of gives npos and the whole name is taken; "chr1\r\nnote"
    // gives "chr1".
    text.append(r.name, 0, r.name.find_first_of("\r\n"));
    text += '\n';
    text += r.sequence;
    text += '\n';
  }
  return text;
}

namespace qarn {

SequenceSet::SequenceSet(std::shared_ptr<const Data> data) : data_(std::move(data)) {}

SequenceSet SequenceSet::read(const std::string &path) {
  auto data = std::make_shared<Data>();
  data->source = path;
  RunInSession([&] {
    CreateData(path.c_str(), &data->codes, &data->length, &data->nb_records, &data->names, &data->sizes,
               &data->starts);
    return 0;
  });
  return SequenceSet(data);
}

SequenceSet SequenceSet::from_records(const std::vector<Record> &records) {
  const std::string text = FastaText(records);
  // The lambda refers to the local text, which is sound because ReadCoded has finished reading
  // before it returns.
  return SequenceSet(ReadCoded([&] { return TextDescriptor(text); }, kStringsName, ""));
}

SequenceSet SequenceSet::from_string(const std::string &sequence, const std::string &name) {
  // The arguments change places here: Record takes the name first.
  return from_records({Record{name, sequence}});
}

int SequenceSet::size() const { return data_->nb_records; }

namespace {
void CheckRecord(const SequenceSet::Data &data, int record) {
  // Valid indexes run from 0 to nb_records - 1, so record 3 of a set of 3 throws, as does any
  // index into an empty set.
  if (record < 0 || record >= data.nb_records)
    throw Error("record " + std::to_string(record) + " is not in the set of " + std::to_string(data.nb_records) +
                    " records",
                255);
}
}  // namespace

std::string SequenceSet::name(int record) const {
  CheckRecord(*data_, record);
  return data_->names[record];
}

int SequenceSet::length(int record) const {
  CheckRecord(*data_, record);
  return data_->sizes[record];
}

std::string SequenceSet::sequence(int record) const {
  CheckRecord(*data_, record);
  std::string letters(size_t(data_->sizes[record]), 'N');
  const char *codes = data_->codes + data_->starts[record];
  // The mask keeps the index within 0 to 15, also where char is signed and a code has its high bit
  // set.
  for (size_t k = 0; k < letters.size(); k++) letters[k] = gp_lookup[codes[k] & 15];
  return letters;
}

std::string SequenceSet::source() const { return data_->source; }

}  // namespace qarn
