# Memory of the dense pair tables of a run. Every offspring keeps a table
# over all its candidate dam-sire pairs: the pair weights (doubles, the
# current ones and those that gave the starting pedigree) and each chain's
# pair counts (integers, handed to the chain's process and back every
# round). With thousands of offspring and hundreds of candidates of each
# sex these tables need tens of gigabytes; a run that cannot hold them
# stops here with an error that says what to change, instead of being
# ended by the operating system part way.

# Bytes per dam-sire pair that a run of the collapsed model holds at its
# peak: the current pair weights and those of the start, the summed counts
# and the probabilities of the fit, and per chain its counts in the R process
# and in the chain's reply with its buffers. The figures are the peak
# measured in a two-chain run (72 bytes per pair over 186 million pairs;
# the R process's own memory comes on top); options(Deredov.memory = Inf)
# turns the check off.
PAIR_BYTES_FIXED <- 40
PAIR_BYTES_PER_CHAIN <- 16

check_pair_memory <- function(data, chains) {
  npair <- sum(as.double(data$ndam) * as.double(data$nsire))
  need <- npair * (PAIR_BYTES_FIXED + PAIR_BYTES_PER_CHAIN * chains)
  avail <- available_memory()
  if (is.na(avail) || need <= avail) return(invisible(need))
  gb <- function(b) sprintf("%.1f GB", b / 1e9)
  stop_arg(paste0(
    "the candidate pairs are too many for this machine's memory: %d offspring with ",
    "%.0f candidate dams and %.0f candidate sires on average make %.3g dam-sire pairs, ",
    "whose tables need about %s with %d chains, and %s is available. Screen the ",
    "candidates more strictly (prepare_data(max_mismatch = ), more loci), narrow them by ",
    "birth, death or presence records, or run fewer chains; options(Deredov.memory = ",
    "bytes) sets the memory this check allows (Inf: no check)"),
    as.integer(data$noff), mean(data$ndam), mean(data$nsire), npair, gb(need),
    as.integer(chains), gb(avail))
}

# The memory a run may use, in bytes: options(Deredov.memory) when set,
# otherwise what the operating system reports available (Linux), otherwise
# NA (no check).
available_memory <- function() {
  lim <- getOption("Deredov.memory")
  if (!is.null(lim)) {
    if (!is.numeric(lim) || length(lim) != 1 || is.na(lim) || lim <= 0)
      stop_arg("option 'Deredov.memory' must be a positive number of bytes, got %s",
               show_value(lim))
    return(as.double(lim))
  }
  info <- tryCatch(readLines("/proc/meminfo", warn = FALSE), error = function(e) character(0),
                   warning = function(w) character(0))
  line <- grep("^MemAvailable:", info, value = TRUE)
  if (length(line) != 1) return(NA_real_)
  kb <- suppressWarnings(as.double(sub("^MemAvailable:\\s*([0-9]+).*$", "\\1", line)))
  if (is.na(kb)) NA_real_ else kb * 1024
}
