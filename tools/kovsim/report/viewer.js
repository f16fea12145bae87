// kovsim's report viewer: draws the series of a run kept in the page itself.
// No information is lost at any zoom: each pixel column shows the minimum and
// the maximum of the cycles it covers, and at full zoom every cycle's exact
// value. When everything is drawn, <html> gets data-ready="true".
(function () {
  "use strict";

  const OP_RUN = 0, OP_NIBBLES = 1, OP_SET = 2, OP_MISSING = 3;
  // The smallest block of the min/max pyramid; views finer than this read the
  // cycles themselves.
  const BLOCK = 8;
  const COLOURS = ["#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#8c564b", "#e377c2", "#17becf"];

  // The kinds of the events an instance lists, in the order the list names them.
  const EVENT_KINDS = [{kind: "difference", one: "difference", many: "differences"},
                       {kind: "mismatch", one: "mismatch", many: "mismatches"},
                       {kind: "failure", one: "failed cycle", many: "failed cycles"},
                       {kind: "alert", one: "alert raised or cleared", many: "alerts raised or cleared"}];

  // The title of a list of events of these kinds: a run's lists mismatches
  // and failed cycles (and alerts, where it has them), a comparison's the
  // differences between the runs.
  function eventListTitle(kinds) {
    const names = [];
    if (kinds.has("difference")) names.push("differences between the runs");
    if (!kinds.has("difference") || kinds.has("mismatch") || kinds.has("failure")) names.push("mismatches", "failed cycles");
    if (kinds.has("alert")) names.push("alerts");
    return names.length === 1 ? names[0] : names.slice(0, -1).join(", ") + " and " + names[names.length - 1];
  }

  function base64Bytes(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  // Decodes a series (the form of kovsim's SeriesEncoder) into one number a
  // cycle, NaN where a cycle has no value. Values beyond 2^53 lose their last
  // digits here; the tables of the page show texts.
  function decodeSeries(bytes, cycles) {
    const values = new Float64Array(cycles);
    let at = 0, n = 0, value = 0;
    function varint() {
      let result = 0, scale = 1;
      for (;;) {
        const b = bytes[at++];
        result += (b & 0x7f) * scale;
        if ((b & 0x80) === 0) return result;
        scale *= 128;
      }
    }
    function signed() {
      const z = varint();
      return z % 2 === 0 ? z / 2 : -(z + 1) / 2;
    }
    while (at < bytes.length && n < cycles) {
      const op = bytes[at++];
      if (op === OP_RUN) {
        const count = varint(), step = signed();
        for (let i = 0; i < count && n < cycles; ++i) { value += step; values[n++] = value; }
      } else if (op === OP_NIBBLES) {
        const count = varint();
        for (let i = 0; i < count; i += 2) {
          const b = bytes[at++];
          value += (b & 15) - 8; if (n < cycles) values[n++] = value;
          if (i + 1 < count) { value += (b >> 4) - 8; if (n < cycles) values[n++] = value; }
        }
      } else if (op === OP_SET) {
        value = signed(); values[n++] = value;
      } else if (op === OP_MISSING) {
        const count = varint();
        for (let i = 0; i < count && n < cycles; ++i) values[n++] = NaN;
      } else {
        throw new Error("unknown series operation " + op);
      }
    }
    while (n < cycles) values[n++] = NaN;
    return values;
  }

  // Minimum and maximum of blocks of BLOCK, 2 BLOCK, 4 BLOCK ... cycles.
  function pyramid(values) {
    const levels = [];
    let size = BLOCK;
    let mins = null, maxs = null;
    while (size / 2 < values.length) {
      const count = Math.ceil(values.length / size);
      const lo = new Float64Array(count), hi = new Float64Array(count);
      for (let b = 0; b < count; ++b) {
        let min = Infinity, max = -Infinity;
        if (mins === null) {
          const end = Math.min(values.length, (b + 1) * size);
          for (let i = b * size; i < end; ++i) {
            const v = values[i];
            if (v < min) min = v;
            if (v > max) max = v;
          }
        } else {
          for (let i = 2 * b; i < Math.min(mins.length, 2 * b + 2); ++i) {
            if (mins[i] < min) min = mins[i];
            if (maxs[i] > max) max = maxs[i];
          }
        }
        lo[b] = min; hi[b] = max;
      }
      levels.push({size: size, mins: lo, maxs: hi});
      mins = lo; maxs = hi;
      size *= 2;
    }
    return levels;
  }

  // A signal as drawn for cycles [first, last) in about `width` columns: the
  // start cycle of each column and its minimum and maximum (NaN: no value).
  function columns(signal, first, last, width) {
    const span = Math.max(1, last - first);
    const per = span / Math.max(1, width);
    let level = null;
    for (const l of signal.levels) if (l.size <= per) level = l;
    const xs = [], lo = [], hi = [];
    if (level === null) {
      for (let i = first; i < last; ++i) {
        const v = signal.values[i];
        xs.push(i); lo.push(v); hi.push(v);
      }
      return {xs: xs, lo: lo, hi: hi, exact: true};
    }
    const b0 = Math.floor(first / level.size), b1 = Math.ceil(last / level.size);
    for (let b = b0; b < b1 && b < level.mins.length; ++b) {
      xs.push(b * level.size);
      const min = level.mins[b], max = level.maxs[b];
      lo.push(min === Infinity ? NaN : min);
      hi.push(max === -Infinity ? NaN : max);
    }
    return {xs: xs, lo: lo, hi: hi, exact: false};
  }

  // The range that holds all but the outliers: sentinel values such as a
  // dropout to -32768 would otherwise flatten every curve to a line.
  function robustRange(signals) {
    const counts = new Map();
    let total = 0, min = Infinity, max = -Infinity;
    for (const s of signals) {
      const values = s.values;
      for (let i = 0; i < values.length; ++i) {
        const v = values[i];
        if (v !== v) continue;
        counts.set(v, (counts.get(v) || 0) + 1);
        ++total;
        if (v < min) min = v;
        if (v > max) max = v;
      }
    }
    if (total === 0) return {lo: 0, hi: 1, min: 0, max: 1, outliers: false};
    const keys = Array.from(counts.keys()).sort((a, b) => a - b);
    const cut = Math.floor(total * 0.001);
    let seen = 0, qlo = keys[0], qhi = keys[keys.length - 1];
    for (const k of keys) { seen += counts.get(k); if (seen > cut) { qlo = k; break; } }
    seen = 0;
    for (let i = keys.length - 1; i >= 0; --i) { seen += counts.get(keys[i]); if (seen > cut) { qhi = keys[i]; break; } }
    const span = Math.max(1, qhi - qlo);
    const pad = (lo, hi) => ({lo: lo - Math.max(0.5, 0.05 * (hi - lo)), hi: hi + Math.max(0.5, 0.05 * (hi - lo))});
    if (min >= qlo - span && max <= qhi + span) {
      const r = pad(min, max);
      return {lo: r.lo, hi: r.hi, min: min, max: max, outliers: false};
    }
    const r = pad(qlo, qhi);
    return {lo: r.lo, hi: r.hi, min: min, max: max, outliers: true};
  }

  // A flag's name as a data attribute's: "alert high (old)" is data-alert-high-old.
  function camel(name) {
    return name.replace(/[^a-zA-Z0-9]+([a-zA-Z0-9])/g, (m, c) => c.toUpperCase()).replace(/[^a-zA-Z0-9]/g, "");
  }

  function pad2(n) { return (n < 10 ? "0" : "") + n; }

  // A run's time as the page shows it: wall-clock time in the trace's offset
  // when the run has one, else seconds from the start.
  function timeText(meta, ms, precise) {
    if (!meta.wallClock) return (ms / 1000).toFixed(precise ? 3 : (ms % 1000 === 0 ? 0 : 1)) + " s";
    const offset = meta.wallClock.offsetMinutes;
    const d = new Date(meta.wallClock.epochMsAtZero + ms + offset * 60000);
    let text = d.getUTCFullYear() + "-" + pad2(d.getUTCMonth() + 1) + "-" + pad2(d.getUTCDate()) + " " +
      pad2(d.getUTCHours()) + ":" + pad2(d.getUTCMinutes()) + ":" + pad2(d.getUTCSeconds());
    if (precise) text += "." + String(d.getUTCMilliseconds()).padStart(3, "0");
    return text;
  }

  // A tick of the time axis: seconds, or the time of day over its date, so
  // that wall-clock ticks stay apart.
  function axisTimeText(meta, ms) {
    const text = timeText(meta, ms, false);
    if (!meta.wallClock) return text;
    const blank = text.indexOf(" ");
    return text.slice(blank + 1) + "\n" + text.slice(0, blank);
  }

  function element(tag, attributes, text) {
    const e = document.createElement(tag);
    for (const k in attributes || {}) e.setAttribute(k, attributes[k]);
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // Intervals [start, end) of cycles where a flag series is set.
  function intervals(values) {
    const result = [];
    let start = -1;
    for (let i = 0; i <= values.length; ++i) {
      const on = i < values.length && values[i] > 0;
      if (on && start < 0) start = i;
      if (!on && start >= 0) { result.push([start, i]); start = -1; }
    }
    return result;
  }

  class Chart {
    constructor(view, host, title, signals, options) {
      this.view = view;
      this.signals = signals;
      this.options = options || {};
      this.range = robustRange(signals);
      this.element = element("div", {"class": "chart", "data-title": title});
      host.appendChild(this.element);
      const head = element("div", {"class": "chart-head"});
      head.appendChild(element("h3", {}, title));
      this.legend = element("span", {"class": "legend"});
      head.appendChild(this.legend);
      this.element.appendChild(head);
      if (this.range.outliers) this.addRangeControl(head);
      this.plotHost = element("div", {"class": "plot"});
      this.element.appendChild(this.plotHost);
      this.note = element("div", {"class": "note"});
      this.element.appendChild(this.note);
      this.create();
    }

    addRangeControl(head) {
      const control = element("span", {"class": "range"});
      const lo = element("input", {type: "number", step: "any", "aria-label": "lowest value shown"});
      const hi = element("input", {type: "number", step: "any", "aria-label": "highest value shown"});
      lo.value = this.range.lo; hi.value = this.range.hi;
      const apply = () => { this.setValueRange(Number(lo.value), Number(hi.value)); };
      lo.addEventListener("change", apply); hi.addEventListener("change", apply);
      const full = element("button", {type: "button"}, "full range");
      full.addEventListener("click", () => { lo.value = this.range.min; hi.value = this.range.max; apply(); });
      const robust = element("button", {type: "button"}, "without outliers");
      robust.addEventListener("click", () => { lo.value = this.range.lo; hi.value = this.range.hi; apply(); });
      control.append("values ", lo, " to ", hi, " ", robust, full);
      head.appendChild(control);
      this.lo = this.range.lo; this.hi = this.range.hi;
    }

    setValueRange(lo, hi) {
      if (!(hi > lo)) return;
      this.lo = lo; this.hi = hi;
      this.manualRange = true;
      this.plot.setScale("y", {min: lo, max: hi});
    }

    create() {
      const view = this.view, meta = view.meta;
      const series = [{label: "time", value: (u, v) => v == null ? "" : timeText(meta, v * meta.cyclePeriodMs, true)}];
      const bands = [];
      this.signals.forEach((s, k) => {
        const colour = s.colour || COLOURS[k % COLOURS.length];
        series.push({label: s.label, stroke: colour, width: s.recorded ? 2 : 1.5, dash: s.recorded ? [6, 3] : undefined,
                     paths: uPlot.paths.stepped({align: 1}), points: {show: false}, spanGaps: false});
        series.push({label: s.label + " (min)", stroke: colour, width: 1, paths: uPlot.paths.stepped({align: 1}),
                     points: {show: false}, spanGaps: false});
        bands.push({series: [series.length - 2, series.length - 1], fill: colour + "40"});
        const entry = element("span", {"class": "entry"});
        entry.style.color = colour;
        entry.textContent = s.label;
        this.legend.appendChild(entry);
      });
      const chart = this;
      // The values drawn, within the range chosen (outliers aside), with a margin.
      const y = {range: () => {
        const lo = chart.range.outliers ? chart.lo : chart.range.lo, hi = chart.range.outliers ? chart.hi : chart.range.hi;
        if (chart.manualRange || !(chart.visibleMax >= chart.visibleMin)) return [lo, hi];
        const pad = Math.max(0.5, 0.05 * (chart.visibleMax - chart.visibleMin));
        return [Math.max(lo, chart.visibleMin - pad), Math.min(hi, chart.visibleMax + pad)];
      }};
      const opts = {
        width: view.width(), height: this.options.height || 260,
        legend: {show: false},
        cursor: {sync: {key: "kovsim", setSeries: false}, drag: {x: true, y: false}},
        scales: {x: {time: false}, y: y},
        series: series, bands: bands,
        axes: [{values: (u, ticks) => ticks.map(t => axisTimeText(meta, t * meta.cyclePeriodMs)), space: 90,
                 size: meta.wallClock ? 56 : 40},
               {size: 70}],
        hooks: {
          setScale: [(u, key) => { if (key === "x" && !view.syncing) view.zoomTo(u.scales.x.min, u.scales.x.max, chart); }],
          draw: [u => chart.decorate(u)],
          setCursor: [u => chart.showCursor(u)],
        },
      };
      this.plot = new uPlot(opts, this.dataFor(0, meta.cycles), this.plotHost);
    }

    dataFor(first, last) {
      first = Math.max(0, Math.floor(first));
      last = Math.min(this.view.meta.cycles, Math.ceil(last) + 1);
      let xs = null;
      const data = [null];
      let exact = true, drawnMin = Infinity, drawnMax = -Infinity, visibleMin = Infinity, visibleMax = -Infinity;
      for (const s of this.signals) {
        const c = columns(s, first, last, this.plot ? this.plot.bbox.width / devicePixelRatio : this.view.width());
        if (xs === null) xs = c.xs;
        exact = exact && c.exact;
        data.push(c.hi, c.lo);
        for (let i = 0; i < c.hi.length; ++i) {
          if (c.lo[i] < drawnMin) drawnMin = c.lo[i];
          if (c.hi[i] > drawnMax) drawnMax = c.hi[i];
          // What the value axis fits: the values within the range without outliers.
          const inLo = !this.range.outliers || c.lo[i] >= this.range.lo, inHi = !this.range.outliers || c.hi[i] <= this.range.hi;
          if (inLo && c.lo[i] < visibleMin) visibleMin = c.lo[i];
          if (inHi && c.hi[i] > visibleMax) visibleMax = c.hi[i];
        }
      }
      data[0] = xs || [];
      this.visibleMin = visibleMin; this.visibleMax = visibleMax;
      this.element.dataset.exact = String(exact);
      this.element.dataset.drawnMin = String(drawnMin);
      this.element.dataset.drawnMax = String(drawnMax);
      this.element.dataset.columns = String(data[0].length);
      this.columnsDrawn = data;
      return data;
    }

    zoom(first, last) {
      this.plot.setData(this.dataFor(first, last), false);
      this.plot.setScale("x", {min: first, max: last});
    }

    showCursor(u) {
      const i = u.cursor.idx;
      if (i == null || !this.columnsDrawn) return;
      const parts = [timeText(this.view.meta, this.columnsDrawn[0][i] * this.view.meta.cyclePeriodMs, true)];
      this.signals.forEach((s, k) => {
        const hi = this.columnsDrawn[1 + 2 * k][i], lo = this.columnsDrawn[2 + 2 * k][i];
        parts.push(s.label + " " + (hi !== hi ? "-" : lo === hi ? String(hi) : lo + ".." + hi));
      });
      this.note.textContent = parts.join("   ");
      this.view.hoverEvents(this, u);
    }

    // Shaded manual periods, marked events and expectations, outliers at the edges.
    decorate(u) {
      const ctx = u.ctx, view = this.view, box = u.bbox;
      const x = c => u.valToPos(c, "x", true);
      ctx.save();
      ctx.beginPath(); ctx.rect(box.left, box.top, box.width, box.height); ctx.clip();
      for (const shade of view.instance.shades) {
        ctx.fillStyle = shade.colour;
        // A banded shade covers the upper or the lower half only.
        const half = box.height / 2;
        const top = shade.band === "lower" ? box.top + half : box.top;
        const height = shade.band ? half : box.height;
        for (const [a, b] of shade.intervals) ctx.fillRect(x(a), top, Math.max(1, x(b) - x(a)), height);
      }
      for (const mark of view.instance.marks) {
        ctx.strokeStyle = mark.colour;
        ctx.lineWidth = 1;
        for (const [a, b] of mark.intervals) {
          // One line a pixel column at most: a run of marked cycles is a band.
          const pa = x(a), pb = Math.max(pa + 1, x(b));
          ctx.beginPath(); ctx.moveTo(pa, box.top + box.height - 4); ctx.lineTo(pb, box.top + box.height - 4); ctx.stroke();
        }
      }
      for (const e of view.instance.events) {
        ctx.strokeStyle = e.kind === "failure" ? "rgba(200, 0, 0, 0.8)" : e.kind === "alert" ? "rgba(120, 0, 160, 0.7)" : "rgba(230, 100, 0, 0.9)";
        ctx.lineWidth = 1;
        // An alert raised or cleared: a dashed line, beside the shade of its active time.
        ctx.setLineDash(e.kind === "alert" ? [4, 3] : []);
        const px = x(e.cycle);
        ctx.beginPath(); ctx.moveTo(px, box.top); ctx.lineTo(px, box.top + box.height); ctx.stroke();
        ctx.setLineDash([]);
      }
      if (this.options.expectations) {
        for (const e of view.instance.expectations) {
          ctx.fillStyle = e.met ? "#2ca02c" : "#d62728";
          const px = x(e.cycle);
          ctx.beginPath(); ctx.arc(px, box.top + 6, 4, 0, 2 * Math.PI); ctx.fill();
        }
      }
      if (this.range.outliers && this.columnsDrawn) {
        let beyond = 0;
        ctx.fillStyle = "#000";
        ctx.font = (10 * devicePixelRatio) + "px sans-serif";
        for (let k = 0; k < this.signals.length; ++k) {
          const hi = this.columnsDrawn[1 + 2 * k], lo = this.columnsDrawn[2 + 2 * k];
          for (let i = 0; i < hi.length; ++i) {
            const px = x(this.columnsDrawn[0][i]);
            if (hi[i] > this.hi) { ctx.fillText("\u25B2", px - 4, box.top + 10); ++beyond; }
            if (lo[i] < this.lo) { ctx.fillText("\u25BC", px - 4, box.top + box.height - 2); ++beyond; }
          }
        }
        this.element.dataset.outlierMarks = String(beyond);
      }
      ctx.restore();
    }
  }

  class InstanceView {
    constructor(page, meta, instance, host) {
      this.page = page;
      this.meta = meta;
      this.instance = instance;
      this.syncing = false;
      this.charts = [];
      const section = element("section", {"class": "instance", "data-instance": instance.name});
      host.appendChild(section);
      section.appendChild(element("h2", {}, "instance " + instance.name));
      this.section = section;
      const signals = instance.series.map(s => {
        const values = decodeSeries(base64Bytes(s.data), meta.cycles);
        return {label: s.unit ? s.name + " [" + s.unit + "]" : s.name, name: s.name, chart: s.chart, recorded: !!s.recorded,
                flag: s.chart === "flags", values: values, levels: s.chart === "flags" ? [] : pyramid(values)};
      });
      // Each flag as the intervals it holds (shaded) or the cycles it holds (marked).
      instance.shades = [];
      instance.marks = [];
      for (const f of instance.flags || []) {
        const signal = signals.find(s => s.flag && s.name === f.name);
        if (!signal) continue;
        const held = intervals(signal.values);
        if (f.shade) instance.shades.push({colour: f.colour, band: f.band, intervals: held});
        else instance.marks.push({colour: f.colour, intervals: held});
        section.dataset[camel(f.name)] = String(held.length);
      }
      for (const e of instance.events) e.cycle = e.timeMs / meta.cyclePeriodMs;
      for (const e of instance.expectations) e.cycle = e.timeMs / meta.cyclePeriodMs;
      section.dataset.events = String(instance.events.length + (instance.eventsOmitted || 0));
      section.dataset.expectationsMet = String(instance.expectations.filter(e => e.met).length);
      section.dataset.expectationsMissed = String(instance.expectations.filter(e => !e.met).length);
      const groups = {};
      for (const s of signals) if (!s.flag) (groups[s.chart] = groups[s.chart] || []).push(s);
      let first = true;
      // A check's report has tables and no cycles.
      if (meta.cycles === 0) for (const k of Object.keys(groups)) delete groups[k];
      else { this.addControlsOnce(); this.addFlagLegend(); }
      for (const name of Object.keys(groups)) {
        this.charts.push(new Chart(this, section, name, groups[name],
                                   {expectations: first, height: first ? 300 : 160}));
        first = false;
      }
      this.addEventList();
      this.addTableChart();
    }

    width() { return Math.max(400, Math.min(1400, document.documentElement.clientWidth - 40)); }

    addControlsOnce() {
      const bar = element("div", {"class": "controls"});
      const button = (text, action) => {
        const b = element("button", {type: "button"}, text);
        b.addEventListener("click", action);
        bar.appendChild(b);
      };
      const span = () => this.view ? this.view[1] - this.view[0] : this.meta.cycles;
      button("\u25C0", () => this.zoomTo(this.view[0] - span() / 2, this.view[1] - span() / 2));
      button("zoom in", () => { const m = (this.view[0] + this.view[1]) / 2, h = span() / 4; this.zoomTo(m - h, m + h); });
      button("zoom out", () => { const m = (this.view[0] + this.view[1]) / 2, h = span(); this.zoomTo(m - h, m + h); });
      button("\u25B6", () => this.zoomTo(this.view[0] + span() / 2, this.view[1] + span() / 2));
      button("whole run", () => this.zoomTo(0, this.meta.cycles));
      bar.appendChild(element("span", {"class": "hint"}, "drag across a chart to zoom; every pixel column shows the least and the greatest value of its cycles"));
      this.section.appendChild(bar);
      this.view = [0, this.meta.cycles];
    }

    // Every chart of the instance shows cycles [first, last).
    zoomTo(first, last, from) {
      const span = Math.max(4, last - first);
      first = Math.max(0, Math.min(first, this.meta.cycles - span));
      last = Math.min(this.meta.cycles, first + span);
      this.view = [first, last];
      this.syncing = true;
      try {
        for (const c of this.charts) c.zoom(first, last);
      } finally {
        this.syncing = false;
      }
    }

    hoverEvents(chart, u) {
      const left = u.cursor.left;
      if (left == null || left < 0) { chart.element.title = ""; return; }
      const texts = [];
      for (const e of this.instance.events) {
        if (Math.abs(u.valToPos(e.cycle, "x") - left) <= 3) texts.push(timeText(this.meta, e.timeMs, true) + ": " + e.text);
      }
      chart.element.title = texts.join("\n");
    }

    // What each shade and mark of the charts stands for: the flag's name
    // beside its colour, a banded shade's half named.
    addFlagLegend() {
      const flags = this.instance.flags || [];
      if (flags.length === 0) return;
      const legend = element("div", {"class": "flag-legend"});
      for (const f of flags) {
        const entry = element("span", {"class": "entry", "data-flag": f.name, "data-colour": f.colour});
        const swatch = element("span", {"class": "swatch " + (f.shade ? "shade" : "mark") + (f.band ? " " + f.band : "")});
        swatch.style.setProperty("--colour", f.colour);
        entry.append(swatch, f.name + (f.band === "upper" ? ": upper half" : f.band === "lower" ? ": lower half" : ""));
        legend.appendChild(entry);
      }
      this.section.appendChild(legend);
    }

    addEventList() {
      const events = this.instance.events;
      if (events.length === 0 && this.instance.eventsOmitted === 0) return;
      const box = element("details", {"class": "events", open: ""});
      const omitted = this.instance.eventsOmittedByKind || {};
      const kinds = new Set(events.map(e => e.kind).concat(Object.keys(omitted)));
      box.appendChild(element("summary", {}, eventListTitle(kinds) + ": " + (events.length + this.instance.eventsOmitted)));
      const list = element("ol", {});
      for (const e of events) {
        const item = element("li", {"data-kind": e.kind});
        const jump = element("button", {type: "button"}, timeText(this.meta, e.timeMs, true));
        jump.addEventListener("click", () => { const c = e.cycle; this.zoomTo(c - 50, c + 50); });
        item.append(jump, " ", e.text);
        list.appendChild(item);
      }
      box.appendChild(list);
      if (this.instance.eventsOmitted > 0) {
        const parts = EVENT_KINDS.filter(k => omitted[k.kind] > 0)
          .map(k => omitted[k.kind] + " " + (omitted[k.kind] === 1 ? k.one : k.many));
        box.appendChild(element("p", {"class": "omitted"}, "left out of this list, which holds the first " +
                                this.meta.maxEvents + " of each kind: " + parts.join(", ")));
      }
      this.section.appendChild(box);
    }

    // The mapping table as a step chart of output against input; stretches no
    // entry covers map each number to itself and are drawn dashed.
    addTableChart() {
      const table = this.instance.table;
      if (!table || table.segments.length === 0) return;
      const host = element("div", {"class": "chart table-chart", "data-title": "mapping table"});
      host.appendChild(element("h3", {}, "mapping table: output against input"));
      const plot = element("div", {});
      host.appendChild(plot);
      this.section.appendChild(host);
      // The view spans the finite ends of the segments; the ends of the
      // number line (the default's reach) are drawn at the view's edges.
      const segments = table.segments;
      const finite = [];
      for (const s of segments) for (const v of [s.lo, s.hi]) if (Math.abs(v) < 4e18) finite.push(v);
      let lo = finite.length ? Math.min.apply(null, finite) : -10, hi = finite.length ? Math.max.apply(null, finite) : 10;
      const margin = Math.max(1, Math.round((hi - lo) * 0.1));
      lo -= margin; hi += margin;
      const xs = [], mapped = [], unmapped = [];
      const point = (x, m, u) => { xs.push(x); mapped.push(m); unmapped.push(u); };
      let previousEnd = null;
      for (const s of segments) {
        const a = Math.max(lo, s.lo), b = Math.min(hi, s.hi);
        if (a > b) continue;
        if (previousEnd !== null && a > previousEnd + 1) {
          // A stretch no entry covers: each number maps to itself.
          point(previousEnd + 1, null, previousEnd + 1);
          point(a - 1, null, a - 1);
        }
        if (xs.length && mapped[mapped.length - 1] !== null) point(a, null, null); // a step, not a slope
        point(a, s.out, null);
        point(b, s.out, null);
        previousEnd = b;
      }
      if (previousEnd !== null && previousEnd < hi) { point(previousEnd + 1, null, previousEnd + 1); point(hi, null, hi); }
      if (segments.length && segments[0].lo > lo) { xs.unshift(lo, segments[0].lo - 1); mapped.unshift(null, null); unmapped.unshift(lo, segments[0].lo - 1); }
      host.dataset.segments = String(segments.length);
      new uPlot({width: Math.min(700, this.width()), height: 260, legend: {show: false},
                 scales: {x: {time: false}},
                 series: [{}, {label: "mapped", stroke: "#1f77b4", width: 2, spanGaps: false, points: {show: false}},
                          {label: "unmapped: maps to itself", stroke: "#999", dash: [4, 4], spanGaps: false, points: {show: false}}],
                 axes: [{label: "input"}, {label: "output", size: 60}]},
                [xs, mapped, unmapped], plot);
      host.appendChild(element("p", {"class": "hint"}, "dashed: numbers no entry covers, which map to themselves"));
    }
  }

  function summaryTable(meta, host) {
    const rows = [];
    for (const instance of meta.instances) {
      for (const s of instance.summary) rows.push([instance.name, s]);
    }
    if (rows.length === 0) return;
    const table = element("table", {"class": "summary"});
    const head = element("tr", {});
    for (const h of ["instance", "output", "switches", "shortest dwell", "median dwell", "median delay", "failed cycles", "manual"]) {
      head.appendChild(element("th", {}, h));
    }
    table.appendChild(head);
    const duration = ms => ms == null ? "-" : (ms / 1000).toFixed(ms % 1000 === 0 ? 0 : 1) + " s";
    for (const [name, s] of rows) {
      const tr = element("tr", {"data-instance": name, "data-output": s.output});
      const cells = [name, s.output, String(s.switches), duration(s.shortestDwellMs), duration(s.medianDwellMs),
                     duration(s.medianDelayMs), String(s.failedCycles), duration(s.manualMs)];
      cells.forEach((c, i) => {
        const td = element("td", i === 2 ? {"class": "switches"} : {}, c);
        tr.appendChild(td);
      });
      table.appendChild(tr);
    }
    host.appendChild(table);
  }

  function main() {
    const meta = JSON.parse(document.getElementById("kovsim-meta").textContent);
    const host = document.getElementById("kovsim-report");
    summaryTable(meta, host);
    const views = meta.instances.map(instance => new InstanceView(null, meta, instance, host));
    // "#from=MS&to=MS" opens every instance at that stretch of the run.
    const hash = new URLSearchParams(location.hash.slice(1));
    if (hash.has("from") && hash.has("to")) {
      const from = Number(hash.get("from")) / meta.cyclePeriodMs, to = Number(hash.get("to")) / meta.cyclePeriodMs;
      if (to > from) for (const v of views) v.zoomTo(from, to);
    }
    // Milliseconds from the start of the page's loading to here, for benchmarks.
    const readyMs = Math.round(performance.now());
    document.documentElement.dataset.ready = "true";
    document.documentElement.dataset.readyMs = String(readyMs);
  }

  // Errors of the page are counted on <html> (data-errors), for tests and tools.
  window.addEventListener("error", () => {
    const html = document.documentElement;
    html.dataset.errors = String(Number(html.dataset.errors || 0) + 1);
  });

  try {
    main();
  } catch (e) {
    document.documentElement.dataset.ready = "error";
    const p = document.createElement("pre");
    p.className = "failure";
    p.textContent = "The report could not be drawn: " + e;
    document.body.appendChild(p);
    throw e;
  }
})();
