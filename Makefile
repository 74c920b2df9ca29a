# Development tasks. R packages the project needs are installed by
# tools/install-deps.R into the user library when missing.
R ?= R
RSCRIPT ?= Rscript
LIB := $(CURDIR)/.lib

.PHONY: deps install docs test demo bench check clean

deps:
	@$(RSCRIPT) tools/install-deps.R

install: deps
	@mkdir -p $(LIB)
	@$(R) CMD INSTALL --preclean --no-test-load --library=$(LIB) . >$(LIB)/install.log 2>&1 || (cat $(LIB)/install.log; exit 1)

# man/ and NAMESPACE are generated from the roxygen comments in R/; the
# package is loaded as installed in ./.lib, so nothing is compiled into src/.
docs: install
	@R_LIBS=$(LIB) $(RSCRIPT) -e 'roxygen2::roxygenise(load_code = roxygen2::load_installed)'

test: install
	@R_LIBS=$(LIB) $(RSCRIPT) tools/run-tests.R

demo: install
	@R_LIBS=$(LIB) $(RSCRIPT) inst/demo/demo.R

bench: install
	@R_LIBS=$(LIB) $(RSCRIPT) bench/run.R
	@R_LIBS=$(LIB) $(RSCRIPT) bench/peers.R
	@R_LIBS=$(LIB) $(RSCRIPT) bench/scale.R
	@R_LIBS=$(LIB) $(RSCRIPT) bench/sibships.R --nitt=400 --sequoia-limit=1200

CHECK_DIR ?= /tmp/deredov-check
CHECK_ARGS ?=
check: deps
	@rm -rf $(CHECK_DIR) && mkdir -p $(CHECK_DIR)
	@cd $(CHECK_DIR) && $(R) CMD build $(CURDIR) && \
	  _R_CHECK_FORCE_SUGGESTS_=false $(R) CMD check --no-manual $(CHECK_ARGS) Deredov_*.tar.gz

clean:
	rm -rf $(LIB) src/*.so
	find src -name "*.o" -delete
