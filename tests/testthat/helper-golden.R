# The golden records: the inputs and the calls whose outputs
# tests/testthat/golden/golden.rds holds (written by tools/make-golden.R).

golden_inputs <- function() {
  set.seed(101)
  cod <- design_data(nind = 14, noff = 5, nloci = 4, nall = 5, pmiss = 0.15)
  dom <- design_data(nind = 14, noff = 5, nloci = 6, mtype = 2, pmiss = 0.1)
  legal_cod <- random_pedigree(1L, nind = 25, nloci = 4)
  legal_dom <- random_pedigree(2L, nind = 25, nloci = 5)
  fam <- mcmc_family()
  list(cod = cod, dom = dom, legal_cod = legal_cod, legal_dom = legal_dom, family = fam)
}

# The documented entry points on the recorded inputs, each output after a
# fixed seed.
golden_entry_points <- function(inp) {
  mm <- function(d) {
    dams <- split(d$damid, rep(seq_len(d$noff), d$ndam))
    sires <- split(d$sireid, rep(seq_len(d$noff), d$nsire))
    call_mismatches(d$G, d$offid, dams, sires, nind = d$nind)
  }
  legal <- function(p) { set.seed(7); run_legal(p$dam, p$sire, p$G, p$freqs, p$mtype)$raw }
  mcmc <- function(est, ...) {
    set.seed(11)
    args <- mcmc_family_setup(est = est, nitt = 60L, thin = 2L, burnin = 10L, ...)
    res <- dr_MCMCped(args)
    res[grepl("^post_", names(res))]
  }
  list(
    mismatches = mm(inp$cod),
    fillXG_cod = fill_xg(inp$cod, E1 = 0.02, E2 = 0.01),
    fillXG_dom = fill_xg(inp$dom, E1 = 0.02, E2 = 0.01),
    legalG_cod = legal(inp$legal_cod),
    legalG_dom = legal(inp$legal_dom),
    MCMCped_P = mcmc(c("P")),
    MCMCped_all = mcmc(c("P", "G", "A", "E1", "E2"), writeG = TRUE, writeA = TRUE)
  )
}

golden_runs <- function() {
  example <- function(f) system.file("extdata", f, package = "Deredov")
  geno <- read.csv(example("genotypes.csv")); pop <- read.csv(example("population.csv"))
  cand <- build_candidates(pop, offspring = pop$id[pop$birth == max(pop$birth)],
                           coords = c("x", "y"), genotypes = geno, max_mismatch = 2)
  dat <- prepare_data(geno, cand, population = pop, covariates = "distance")
  strip <- function(fit) list(parentage = parentage(fit), samples = fit$samples)
  list(
    collapsed = strip(run_parentage(dat, seed = 1, nitt = 1500, burnin = 300, cores = 1,
                                    verbose = FALSE)),
    joint = strip(run_parentage(dat, seed = 2, model = "joint", nitt = 400, burnin = 100,
                                thin = 2, tune = FALSE, cores = 1, verbose = FALSE))
  )
}
