// The report page: draws the figures that tally --report put into the
// page (the JSON element "figures") as charts and tables. When the last
// chart has been drawn, <html> carries data-charts-drawn, the number drawn,
// beside data-charts, the number there are.
'use strict';

const figures = JSON.parse(document.getElementById('figures').textContent);
const up = '#2f6fb0', down = '#d9822b', plain = '#5b7083';
const busiest = 30;  // the BBSs a chart shows at most; the table has them all

const number = (n) => (n === null || n === undefined ? '' : n.toLocaleString('en-US'));
function bytes(n) {
  const units = ['bytes', 'KB', 'MB', 'GB', 'TB'];
  let i = 0;
  while (n >= 1024 && i < units.length - 1) { n /= 1024; ++i; }
  return (i === 0 ? n : n.toFixed(1)) + ' ' + units[i];
}
function duration(seconds) {
  const d = Math.floor(seconds / 86400), h = Math.floor(seconds % 86400 / 3600), m = Math.floor(seconds % 3600 / 60);
  return (d ? d + ' d ' : '') + h + ' h ' + m + ' min';
}
const ratio = (r) => (r === null ? 'no uploads' : '1 : ' + r);
const directions = { U: 'upload', D: 'download' };

function element(tag, text, className) {
  const e = document.createElement(tag);
  if (text !== undefined) e.textContent = text;  // always as text, never as markup
  if (className) e.className = className;
  return e;
}

// Counts the charts as each is drawn the first time.
let drawn = 0;
const charts = [];
Chart.defaults.animation = false;
Chart.defaults.maintainAspectRatio = false;
Chart.register({
  id: 'drawnCount',
  afterRender(chart) {
    if (chart.$drawnOnce) return;
    chart.$drawnOnce = true;
    document.documentElement.dataset.chartsDrawn = String(++drawn);
  },
});
function chart(id, config) {
  charts.push([id, config]);
}

function showTotals(t) {
  document.getElementById('totals-line').textContent =
    t.firstDay ? 'From ' + t.firstDay + ' to ' + t.lastDay + '.' : '';
  const items = [
    ['Transfers', number(t.transfers)],
    ['BBSs', number(t.bbss)],
    ['Uploads', number(t.uploads) + ', ' + bytes(t.bytesUp)],
    ['Downloads', number(t.downloads) + ', ' + bytes(t.bytesDown)],
    ['First transfer', t.firstDay],
    ['Last transfer', t.lastDay],
    ['Time on line', duration(t.seconds)],
  ];
  const list = document.getElementById('totals');
  for (const [name, value] of items) {
    const item = element('div');
    item.append(element('dt', name), element('dd', value));
    list.append(item);
  }
}

function bbsCharts(bbs) {
  const shown = bbs.slice(0, busiest);
  if (bbs.length > shown.length) {
    for (const id of ['bbs-bytes', 'errors']) {
      const caption = document.getElementById(id).closest('figure').querySelector('figcaption');
      caption.textContent += ' The ' + shown.length + ' busiest of ' + bbs.length + ' BBSs.';
    }
  }
  chart('bbs-bytes', {
    type: 'bar',
    data: {
      labels: shown.map((b) => b.id),
      datasets: [
        { label: 'Uploaded', data: shown.map((b) => b.bytesUp), backgroundColor: up },
        { label: 'Downloaded', data: shown.map((b) => b.bytesDown), backgroundColor: down },
      ],
    },
    options: {
      indexAxis: 'y',
      scales: { x: { ticks: { callback: (v) => bytes(v) } } },
      plugins: {
        tooltip: {
          callbacks: {
            label: (c) => {
              const b = shown[c.dataIndex], isUp = c.datasetIndex === 0;
              return (isUp ? 'Uploaded: ' : 'Downloaded: ') + bytes(c.raw) + ' in ' +
                number(isUp ? b.uploads : b.downloads) + (isUp ? ' uploads' : ' downloads');
            },
            footer: (items) => 'Ratio ' + ratio(shown[items[0].dataIndex].ratio),
          },
        },
      },
    },
  });
  chart('errors', {
    type: 'bar',
    data: {
      labels: shown.map((b) => b.id),
      datasets: [{
        label: 'Transfers with errors (%)',
        data: shown.map((b) => (b.transfers ? 100 * b.withErrors / b.transfers : 0)),
        backgroundColor: plain,
      }],
    },
    options: {
      scales: { y: { beginAtZero: true, ticks: { callback: (v) => v + ' %' } } },
      plugins: {
        legend: { display: false },
        tooltip: {
          callbacks: {
            label: (c) => {
              const b = shown[c.dataIndex];
              return c.raw.toFixed(1) + ' %: ' + number(b.withErrors) + ' of ' + number(b.transfers) + ' transfers';
            },
          },
        },
      },
    },
  });
}

// Every month from the first to the last, those without transfers as 0.
function allMonths(months) {
  if (!months.length) return [];
  const known = new Map(months.map((m) => [m.month, m]));
  const out = [];
  let [y, m] = months[0].month.split('-').map(Number);
  const last = months[months.length - 1].month;
  for (;;) {
    const key = y + '-' + String(m).padStart(2, '0');
    out.push(known.get(key) || { month: key, up: 0, down: 0 });
    if (key === last) return out;
    if (++m > 12) { m = 1; ++y; }
  }
}

function monthChart(months) {
  const all = allMonths(months);
  chart('months', {
    type: 'bar',
    data: {
      labels: all.map((m) => m.month),
      datasets: [
        { label: 'Uploaded', data: all.map((m) => m.up), backgroundColor: up },
        { label: 'Downloaded', data: all.map((m) => m.down), backgroundColor: down },
      ],
    },
    options: {
      scales: { x: { stacked: true }, y: { stacked: true, ticks: { callback: (v) => bytes(v) } } },
      plugins: { tooltip: { callbacks: { label: (c) => c.dataset.label + ': ' + bytes(c.raw) } } },
    },
  });
}

function protocolChart(protocols) {
  const labels = protocols.map((p) => p.name || '(none)');
  chart('protocols', {
    type: 'bar',
    data: {
      labels,
      datasets: [
        { type: 'scatter', label: 'Median', data: protocols.map((p, i) => ({ x: labels[i], y: p.median })),
          backgroundColor: '#111', pointRadius: 5 },
        { label: 'Middle half', data: protocols.map((p) => [p.q1, p.q3]), backgroundColor: up, barPercentage: 0.6 },
        { label: 'Least to most', data: protocols.map((p) => [p.min, p.max]), backgroundColor: '#b8c4d0',
          barPercentage: 0.08, grouped: false },
      ],
    },
    options: {
      scales: { x: { type: 'category' }, y: { beginAtZero: true, title: { display: true, text: 'cps' } } },
      plugins: {
        tooltip: {
          callbacks: {
            label: (c) => {
              const p = protocols[c.dataIndex];
              return [labels[c.dataIndex] + ': ' + number(p.transfers) + ' transfers',
                'median ' + number(p.median) + ' cps', 'middle half ' + number(p.q1) + ' to ' + number(p.q3),
                'least ' + number(p.min) + ', most ' + number(p.max)];
            },
          },
        },
      },
    },
  });
}

function countChart(id, labels, counts) {
  chart(id, {
    type: 'bar',
    data: { labels, datasets: [{ label: 'Transfers', data: counts, backgroundColor: plain }] },
    options: { scales: { y: { beginAtZero: true } }, plugins: { legend: { display: false } } },
  });
}

function fillTable(id, rows, cells) {
  const body = document.querySelector('#' + id + ' tbody');
  body.replaceChildren(...rows.map((row) => {
    const tr = element('tr');
    for (const [text, numeric] of cells(row)) tr.append(element('td', text, numeric ? 'n' : undefined));
    return tr;
  }));
}

function lists() {
  fillTable('largest', figures.largest, (t) => [[t.file], [t.bbs], [directions[t.direction] || t.direction],
    [number(t.size), true], [number(t.cps), true], [t.started || '']]);
  fillTable('most-transferred', figures.mostTransferred, (f) => [[f.file], [number(f.transfers), true],
    [number(f.bbss), true]]);
  fillTable('several-bbss', figures.severalBbss, (f) => [[f.file], [number(f.bbss), true],
    [number(f.transfers), true], [f.names.join(', ')]]);
}

// The table of every BBS; a click on a heading sorts by its column, a
// second click the other way round. Missing values sort last.
function bbsTable(bbs) {
  const table = document.getElementById('bbs-table');
  const show = (rows) => fillTable('bbs-table', rows, (b) => [[b.id], [number(b.uploads), true],
    [number(b.downloads), true], [number(b.bytesUp), true], [number(b.bytesDown), true],
    [b.ratio === null ? '' : String(b.ratio), true], [number(b.errorsUp), true], [number(b.errorsDown), true],
    [number(b.cpsUp), true], [number(b.cpsDown), true], [duration(b.secondsUp), true],
    [duration(b.secondsDown), true], [b.last || ''], [b.lastFileUp], [b.lastFileDown]]);
  show(bbs);
  for (const th of table.querySelectorAll('th')) {
    th.addEventListener('click', () => {
      const key = th.dataset.key, descending = th.getAttribute('aria-sort') === 'ascending';
      for (const other of table.querySelectorAll('th')) other.removeAttribute('aria-sort');
      th.setAttribute('aria-sort', descending ? 'descending' : 'ascending');
      const sign = descending ? -1 : 1;
      show([...bbs].sort((a, b) => {
        const x = a[key], y = b[key];
        if (x === y) return 0;
        if (x === null || x === '') return 1;
        if (y === null || y === '') return -1;
        return (typeof x === 'number' ? x - y : String(x).localeCompare(String(y))) * sign;
      }));
    });
  }
}

if (!figures.totals.transfers) {
  document.getElementById('no-transfers').hidden = false;
  document.documentElement.dataset.charts = '0';
  document.documentElement.dataset.chartsDrawn = '0';
} else {
  document.getElementById('report').hidden = false;
  showTotals(figures.totals);
  bbsCharts(figures.bbs);
  monthChart(figures.months);
  protocolChart(figures.protocols);
  countChart('hours', [...Array(24).keys()].map((h) => String(h).padStart(2, '0') + ':00'), figures.hours);
  countChart('weekdays', ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'],
    figures.weekdays);
  lists();
  bbsTable(figures.bbs);
  document.documentElement.dataset.charts = String(charts.length);
  for (const [id, config] of charts) new Chart(document.getElementById(id), config);
}
