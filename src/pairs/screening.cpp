/*
 * Lists, for every offspring, the candidate dams and sires that pass the age, lifespan and
 * offspring-order rules and, when asked, a genotype mismatch limit. screen_candidates cuts the
 * offspring into blocks of 64 and runs them in waves on worker threads. Within a block run_block
 * goes offspring by offspring, dams first, and run_pair_list tests each listed candidate and
 * appends kept pairs to that block's own output. Blocks are then concatenated in block order, the
 * per-thread left_out flags are merged by OR, and the interrupt callback is asked after each wave.
 */
#include "pairs/screening.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <string>
#include <thread>

#include "base/errors.h"

namespace {

constexpr int block_size = 64;  // offspring per unit of work

// The candidate lists of one role, as ind indices in population order.
struct RoleLists {
  std::vector<int> dams, sires;
};

RoleLists role_lists(const ScreenPopulation& pop) {
  RoleLists r;
  for (int i = 0; i < pop.n; ++i) {
    if (pop.can_dam[i]) r.dams.push_back(i);
    if (pop.can_sire[i]) r.sires.push_back(i);
  }
  return r;
}

// Sex is settled by the lists; this says whether ind c may be a parent of
// ind o by the age, lifespan and offspring-order rules. `order_unknown` is
// set when c is an offspring rejected only for want of birth years.
bool age_allows(const ScreenPopulation& pop, double min_age, int c, int o, bool* order_unknown) {
  if (c == o) return false;
  const double bc = pop.birth[c], bo = pop.birth[o], dc = pop.death[c];
  // With min_age 1, a candidate born 2000 may parent an offspring born 2001 but not one born
  // 2000.5; a NaN on either side skips the test.
  if (!std::isnan(bc) && !std::isnan(bo) && !(bc + min_age <= bo)) return false;
  if (!std::isnan(dc) && !std::isnan(bo) && !(dc >= bo)) return false;
  if (!pop.is_offspring[c]) return true;
  // an offspring is a parent of another only when known to be older
  const bool older = !std::isnan(bc) && !std::isnan(bo) && bc + min_age <= bo && bc < bo;
  if (!older) *order_unknown = true;
  return older;
}

struct BlockOut {
  std::vector<int> offspring, candidate, role, mismatches;
  std::vector<char> dropped;
};

class Screen {
 public:
  Screen(const ScreenPopulation& pop, const ScreenOffspring& off, const ScreenGenotypes& geno,
         const ScreenRules& rules)
      : pop_(pop), off_(off), geno_(geno), rules_(rules), lists_(role_lists(pop)),
        n_dropped_{std::vector<int>(off.n, 0), std::vector<int>(off.n, 0)},
        left_out_(pop.n, 0) {}

  void run_block(int b, BlockOut* out, std::vector<char>* left_out) {
    const int end = std::min(off_.n, (b + 1) * block_size);
    for (int k = b * block_size; k < end; ++k) {
      if (!off_.skip_dam[k]) run_pair_list(k, 0, lists_.dams, out, left_out);
      if (!off_.skip_sire[k]) run_pair_list(k, 1, lists_.sires, out, left_out);
    }
  }

  // Indexed [role][offspring]; each offspring belongs to a single block, so threads increment
  // disjoint elements.
  std::vector<int> n_dropped_[2];
  std::vector<char> left_out_;

 private:
  void run_pair_list(int k, int role, const std::vector<int>& list, BlockOut* out,
                     std::vector<char>* left_out) {
    const int o = off_.ind[k];
    const int orow = geno_.genotypes ? geno_.geno_row[o] : -1;
    // Without a mismatch limit or an offspring genotype row nothing is dropped, though mm is still
    // recorded.
    const bool screen = rules_.max_mismatch >= 0 && orow >= 0;
    for (int c : list) {
      bool order_unknown = false;
      if (!age_allows(pop_, rules_.min_age, c, o, &order_unknown)) {
        if (order_unknown) (*left_out)[c] = 1;
        continue;
      }
      const int crow = geno_.genotypes ? geno_.geno_row[c] : -1;
      // A pair where either side has no row gets 0 mismatches, so it can never exceed the limit.
      const int mm = (orow >= 0 && crow >= 0) ? geno_.genotypes->mismatches(orow, crow) : 0;
      const bool drop = screen && mm > rules_.max_mismatch;
      // The drop count grows even when keep_dropped keeps the pair, flagged in dropped.
      if (drop) ++n_dropped_[role][k];
      if (drop && !rules_.keep_dropped) continue;
      out->offspring.push_back(k);
      out->candidate.push_back(c);
      out->role.push_back(role);
      out->mismatches.push_back(mm);
      out->dropped.push_back(drop);
    }
  }

  const ScreenPopulation& pop_;
  const ScreenOffspring& off_;
  const ScreenGenotypes& geno_;
  const ScreenRules& rules_;
  RoleLists lists_;
};

template <class T>
void append(std::vector<T>* to, const std::vector<T>& from) {
  to->insert(to->end(), from.begin(), from.end());
}

// Blocks [first, last) on `threads` threads; each thread takes the next
// block from a shared counter and writes only its own outputs.
void run_wave(Screen* screen, int first, int last, int threads, std::vector<BlockOut>* blocks,
              std::vector<std::vector<char>>* left_out) {
  std::atomic<int> next(first);
  // Exceptions are caught inside each thread, since one escaping a std::thread ends the program;
  // the first stored one is rethrown after every thread has joined.
  std::vector<std::exception_ptr> failure(threads);
  auto work = [&](int t) {
    try {
      // Thread t writes blocks[b - first] only for the blocks it takes, and only left_out[t], so
      // no output is shared.
      for (int b = next++; b < last; b = next++) screen->run_block(b, &(*blocks)[b - first], &(*left_out)[t]);
    } catch (...) {
      failure[t] = std::current_exception();
    }
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(work, t);
  // The calling thread works as thread 0 instead of idling until the joins.
  work(0);
  for (auto& th : pool) th.join();
  for (auto& f : failure)
    if (f) std::rethrow_exception(f);
}

}  // namespace

ScreenResult screen_candidates(const ScreenPopulation& pop, const ScreenOffspring& off,
                               const ScreenGenotypes& geno, const ScreenRules& rules,
                               bool (*interrupted)()) {
  Screen screen(pop, off, geno, rules);
  const int threads = std::max(1, rules.threads);
  // Rounds up: 130 offspring make 3 blocks, the last holding 2.
  const int nblocks = (off.n + block_size - 1) / block_size;
  // With 4 threads a wave is 64 blocks, up to 4096 offspring between checks.
  const int wave = threads * 16;  // blocks between interrupt checks
  std::vector<std::vector<char>> left_out(threads, std::vector<char>(pop.n, 0));
  ScreenResult res;
  for (int first = 0; first < nblocks; first += wave) {
    const int last = std::min(nblocks, first + wave);
    std::vector<BlockOut> blocks(last - first);
    run_wave(&screen, first, last, threads, &blocks, &left_out);
    for (const BlockOut& b : blocks) {
      append(&res.offspring, b.offspring);
      append(&res.candidate, b.candidate);
      append(&res.role, b.role);
      append(&res.mismatches, b.mismatches);
      append(&res.dropped, b.dropped);
    }
    // A null callback disables the check.
    if (interrupted && interrupted()) throw dr_error("the screening of candidates was interrupted");
  }
  res.n_dropped_dam = std::move(screen.n_dropped_[0]);
  res.n_dropped_sire = std::move(screen.n_dropped_[1]);
  res.left_out.assign(pop.n, 0);
  for (const auto& lo : left_out)
    for (int i = 0; i < pop.n; ++i) res.left_out[i] |= lo[i];
  return res;
}

std::vector<int> pair_mismatches(const ScreenGenotypes& geno, const int* a, const int* b,
                                 long long n) {
  std::vector<int> out(n, -1);
  for (long long k = 0; k < n; ++k) {
    // a[k] and b[k] are inds, mapped through geno_row before the genotypes are read.
    const int ra = geno.geno_row[a[k]], rb = geno.geno_row[b[k]];
    if (ra >= 0 && rb >= 0) out[k] = geno.genotypes->mismatches(ra, rb);
  }
  return out;
}
